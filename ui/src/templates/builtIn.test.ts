import { describe, expect, it } from "vitest";
import { CaptionPainter } from "../engine/painter";
import { FakeContext } from "../../test/canvasFakes";
import { isEntryAnimation, isHighlightStyle } from "../engine/catalogues";
import { captionLayouts } from "../engine/layouts";
import { applyStylePatch, defaultCaptionStyle, makeGradient, templateStyleOf, type CaptionStyle } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES, TEMPLATE_CATEGORIES, TEMPLATE_FONT_FAMILIES, type CaptionTemplate } from "./builtIn";

// Number, name, emoji, description, category, family (hero or accent families), colours
// (text / spoken, then hero, accent and card), spoken-word effect, entry, layout, words.
type Line = [number, string, string, string, string, string, string, string, string, string, number];
const TABLE: Line[] = [
  [1, "Typewriter Cursor", "⌨️", "Types out letter by letter with a blinking cursor", "Animated", "Courier Prime", "#FFFFFF / #FFFFFF / card #000000", "typewriter", "none", "two_line", 4],
  [2, "Highlight Reveal", "🟦", "A rounded card wipes open behind each spoken word", "Animated", "Poppins ExtraBold", "#FFFFFF / #2F7BFF", "highlight_reveal", "rise_fade", "two_line", 5],
  [3, "Word by Word", "🪜", "Words spring up one at a time, the spoken one in green", "Animated", "Poppins ExtraBold", "#FFFFFF / #39E75F", "word_by_word", "none", "two_line", 5],
  [4, "Animated Box", "🟨", "A tilted yellow box slams in behind each word with sparks", "Animated", "Anton", "#FFFFFF / #FFC21A", "animated_box", "pop_in", "two_line", 3],
  [5, "Slide Up Bar", "📐", "Lines rise into a dark card beside a growing pink bar", "Animated", "Montserrat", "#FFFFFF / #FF3D8B / card #0B0B14", "slide_up_bar", "none", "two_line", 6],
  [6, "Zoom Burst", "💥", "Words zoom in as spoken; the last lands huge in cyan", "Animated", "Poppins ExtraBold", "#FFFFFF / #27E0F2 / hero #27E0F2", "zoom_burst", "none", "hero_close", 3],
  [7, "Fade In + Out", "🌙", "Serif words drift in on a soft glow and dissolve away", "Animated", "DM Serif Display", "#F6EEFF / #B266FF", "fade_in_out", "none", "two_line", 4],
  [8, "Bounce Burst", "🏀", "Tilted words drop and bounce in, bursting on landing", "Animated", "Lilita One", "#FFFFFF / #FF3D7F / accent #FF3D7F", "bounce_burst", "none", "accent_split", 4],
  [9, "RGB Glitch", "📺", "Cyan and red channels tear apart in digital bursts", "Animated", "Squada One", "#FFFFFF / #00E5FF / card #05050A", "glitch_rgb", "glitch_in", "-", 3],
  [10, "Animated Underline", "〰️", "A purple stroke draws itself under the line as it is spoken", "Animated", "Poppins ExtraBold", "#FFFFFF / #7B5CFF", "underline_draw", "rise_fade", "-", 3],
  [11, "TikTok Viral", "🔥", "Bold bounce captions that grab attention", "Trending", "Bangers", "#FFFFFF / #FFE135", "pop_bounce", "bounce", "-", 3],
  [12, "YouTube Shorts", "▶️", "Clean red-accent vertical captions", "Trending", "Bebas Neue", "#FFFFFF / #FF0000", "pop_smooth", "zoom", "-", 4],
  [13, "White Box Fill", "📘", "Minimal white-box karaoke fill", "Creator", "Montserrat", "#B0B0B0 / #000000 / card #FFFFFF", "karaoke_fill", "none", "-", 3],
  [14, "Gold Slam", "💰", "Hard-hitting gold impact text", "Creator", "Montserrat", "#FFFFFF / #FFD700", "bold_impact", "elastic", "-", 2],
  [15, "Podcast Clean", "🎙️", "Subtle highlight for long-form content", "Creator", "Inter", "#E8E8E8 / #7C83FD / card #000000", "text_color", "fade", "-", 5],
  [16, "Script Punch", "✒️", "Bold caps line with a red script word slung underneath", "Typography", "Anton (Playfair Display)", "#D9F35B / #FFFFFF / accent #E01B24", "typo_build", "rise_fade", "accent_pair", 4],
  [17, "Hero Word", "🟩", "Small lead-in, one giant lime word, small tail", "Typography", "Poppins ExtraBold", "#FFFFFF / #7CFC00 / hero #7CFC00", "typo_build", "rise_fade", "hero_stack", 4],
  [18, "Editorial Script", "🖋️", "All-script two-row caption, second row bigger", "Typography", "Playfair Display", "#FFFFFF / #FFFFFF / hero #FFFFFF", "typo_build", "rise_fade", "balanced_two", 3],
  [19, "Signature", "💫", "Heavy caps with a flowing signature accent below", "Typography", "Archivo Black (Great Vibes)", "#FFFFFF / #FFD400 / accent #FFD400", "typo_build", "rise_fade", "accent_tail", 4],
  [20, "Poster Stack", "🪧", "Slab hero word framed by small caps rows", "Typography", "Bebas Neue (Alfa Slab One)", "#F5F5F5 / #FF6B35 / hero #FF6B35", "typo_rise", "rise_fade", "hero_stack", 5],
  [21, "Magazine", "📰", "Lead-in, giant hero word, italic serif close", "Typography", "Fjalla One (Anton, Playfair Display)", "#FFFFFF / #00E5FF / hero #00E5FF / accent #FFFFFF", "typo_build", "rise_fade", "hero_accent", 5],
  [22, "Handwritten Tag", "🏷️", "Marker script opener over a bold sans line", "Typography", "Montserrat Black (Caveat)", "#FFFFFF / #FF4081 / accent #FF4081", "typo_build", "pop_in", "accent_head", 4],
  [23, "Retro Pop", "🍒", "Lobster script tail under a chunky display row", "Typography", "Titan One (Lobster)", "#FFE66D / #FF5964 / accent #FF5964", "typo_beat", "wipe_in", "accent_tail", 4],
  [24, "Poster Slab", "🧱", "Small caps lead-in, then the last word lands fat", "Typography", "Staatliches (Ultra)", "#F7F3E8 / #FF5714 / hero #FF5714", "typo_rise", "rise_fade", "hero_close", 4],
  [25, "Stadium", "🏟️", "Sports-broadcast black italic split across two rows", "Typography", "Kanit Black", "#FFFFFF / #00FF9D / accent #00FF9D", "typo_beat", "whip_pan", "accent_split", 4],
  [26, "Marquee", "🎪", "Inline showcard opener over a heavy sans line", "Typography", "Archivo Black (Bungee Inline)", "#FFFFFF / #FFC400 / hero #FFC400", "typo_build", "pop_in", "hero_open", 4],
  [27, "Block Party", "🎉", "One rounded word per row, poster style", "Typography", "Sigmar One", "#FFFFFF / #FF2E88 / hero #FF2E88", "typo_beat", "drop_stack", "word_stack", 3],
  [28, "Ticker Stack", "📈", "Tall condensed caps stacked one word to a row", "Typography", "Vina Sans", "#F2F2F2 / #19E5FF / hero #19E5FF", "typo_rise", "slide_up", "word_stack", 3],
  [29, "Mango Split", "🥭", "Heavy display half, clean sans half, warm palette", "Typography", "Shrikhand (Poppins ExtraBold)", "#FFE7A3 / #FF7A00 / accent #FF7A00", "typo_build", "unfold", "accent_split", 4],
  [30, "Command", "🎖️", "Stencil caps in three tight rows, hero in the middle", "Typography", "Francois One (Black Ops One)", "#E6EDE2 / #B6FF3C / hero #B6FF3C", "typo_rise", "smash", "three_row", 5],
  [31, "Bookend Quote", "❞", "Script bookends wrapping a serif display line", "Typography", "Yeseva One (Kaushan Script)", "#FFFFFF / #FFC9DE / accent #FFC9DE", "typo_build", "blur_in", "accent_bookends", 5],
  [32, "Bubble Pop", "🧸", "Chunky rounded caps with a giant opening word", "Typography", "Concert One (Lilita One)", "#FFFFFF / #00C2FF / hero #00C2FF", "typo_beat", "spring_pop", "hero_open", 4],
  [33, "Chrome Race", "🏎️", "Squared techno caps with a slanted display finish", "Typography", "Squada One (Fugaz One)", "#EFF3F6 / #FF3B30 / hero #FF3B30", "typo_rise", "whip_pan", "hero_close", 4],
  [34, "Marker Pen", "🖍️", "Highlighter strokes across the line and stays", "Kinetic", "Poppins", "#111111 / #FFE600", "marker_sweep", "rise_fade", "-", 4],
  [35, "Highlight Box", "🟩", "Solid card springs in behind each spoken word", "Kinetic", "Montserrat", "#FFFFFF / #00E676", "box_pop", "pop_in", "-", 3],
  [36, "Underline Pop", "✏️", "Bar draws itself under each word in turn", "Kinetic", "Inter", "#FFFFFF / #00D2FF", "underline_sweep", "rise_fade", "-", 5],
  [37, "Cascade", "🎯", "Words spring in from nothing, left to right", "Kinetic", "Bangers", "#FFFFFF / #FFD93D", "cascade_pop", "wipe_in", "-", 4],
  [38, "Stagger Rise", "🪄", "Each word floats up into place in sequence", "Kinetic", "Montserrat", "#FFFFFF / #7C4DFF", "stagger_rise", "rise_fade", "-", 4],
  [39, "Spotlight Words", "🔎", "Unspoken words dim, the spoken one snaps in", "Kinetic", "Inter", "#FFFFFF / #FFEB3B", "word_focus", "rise_fade", "-", 5],
  [40, "Float Glow", "🎈", "Whole line breathes, spoken word glows", "Kinetic", "Poppins", "#FFFFFF / #4DD0E1", "float", "blur_in", "-", 4],
  [41, "Punch Impact", "🥊", "Hard scale hit that snaps straight back", "Kinetic", "Bebas Neue", "#FFFFFF / #FF1744", "punch", "whip_pan", "-", 2],
  [42, "Liquid Wobble", "🫧", "Squash-and-stretch that never settles", "Kinetic", "Bangers", "#FFFFFF / #00E5FF", "wobble", "unfold", "-", 3],
  [43, "Swing Word", "🎠", "Spoken word swings down on a pendulum", "Kinetic", "Bangers", "#FFFFFF / #FF9800", "swing_word", "swing", "-", 3],
  [44, "Zoom Snap", "🔻", "Words land oversized and settle into the line", "Kinetic", "Oswald", "#FFFFFF / #00FF88", "zoom_out", "pop_rotate", "-", 3],
  [45, "Chroma Glitch", "📺", "RGB-split fringe jitters on the spoken word", "Kinetic", "Bebas Neue", "#FFFFFF / #00FFFF", "chroma_split", "glitch_in", "-", 3],
  [46, "Fire Blaze", "🔥", "Flickering ember glow on every spoken word", "Kinetic", "Bangers", "#FFFFFF / #FF6B00", "fire", "zoom", "-", 3],
  [47, "Rainbow Rush", "🌈", "Every word cycles its own hue", "Kinetic", "Bangers", "#FFFFFF / #FF00E5", "rainbow_words", "pop_rotate", "-", 4],
  [48, "Gradient Flow", "🌅", "Colour bleeds along the line toward the spoken word", "Kinetic", "Poppins", "#FFFFFF / #FF4081", "gradient_sweep", "slide_left", "-", 5],
  [49, "3D Extrude", "🧊", "Hard block shadow pushes each word off frame", "Kinetic", "Bangers", "#FFFFFF / #FFD400", "depth_3d", "drop_stack", "-", 3],
  [50, "Soft Focus", "🎥", "Unspoken words sit blurred behind the spoken one", "Kinetic", "Raleway", "#F0F0F0 / #FFC107", "blur_focus", "blur_in", "-", 5],
  [51, "Sliding Highlight", "🟢", "One card glides word to word over grey text", "Kinetic", "Inter", "#8B928F / #63C69F", "sliding_highlight", "rise_fade", "-", 5],
  [52, "Outline Fill", "🅾️", "Hollow words fill in solid as they are spoken", "Kinetic", "Oswald", "#FFFFFF / #FFD400", "outline_fill", "wipe_in", "-", 4],
  [53, "Spring Settle", "🌀", "Words snap in oversized then settle, in sequence", "Kinetic", "Montserrat", "#FFFFFF / #FFD700", "spring_word", "none", "-", 3],
  [54, "Rotate 3D", "🎲", "Words tip in around their horizontal axis", "Kinetic", "Bebas Neue", "#FFFFFF / #00E5FF", "rotate_3d_word", "none", "-", 3],
  [55, "Tube Light", "💡", "Words strike on like a failing neon tube", "Kinetic", "Bangers", "#FFFFFF / #B388FF", "flicker", "none", "-", 3],
  [56, "Character Snap", "🔤", "Every letter drops in twisted and snaps square", "Kinetic", "Bangers", "#FFFFFF / #FF3366", "char_snap", "none", "-", 3],
  [57, "Neon Glow", "💜", "Vibrant magenta neon glow effect", "Effects", "Bangers", "#FFFFFF / #FF00FF", "neon", "zoom", "-", 3],
  [58, "Karaoke", "🎤", "Smooth karaoke-fill word tracking", "Effects", "Bangers", "#FFFFFF / #00BFFF", "karaoke_fill", "fade", "-", 4],
  [59, "Wave Effect", "🌊", "Purple ripple wave animation", "Effects", "Bangers", "#FFFFFF / #9B59B6", "wave", "slide_down", "-", 3],
  [60, "Shake Impact", "💥", "Explosive shake with red accent", "Effects", "Bebas Neue", "#FFFFFF / #E74C3C", "shake", "elastic", "-", 2],
  [61, "Spotlight Drama", "🔦", "Cinematic spotlight focus per word", "Effects", "Oswald", "#F5F5F5 / #FFC107", "spotlight", "fade", "-", 2],
  [62, "Gradient Pop", "🎨", "Colorful pop with teal highlights", "Effects", "Poppins", "#FFFFFF / #00D2FF", "pop", "pop_in", "-", 3],
  [63, "News Style", "📰", "Broadcast-style bottom-bar captions", "Professional", "Noto Sans", "#FFFFFF / #FF6B35", "background", "slide_up", "-", 6],
  [64, "Urdu / Arabic", "🕌", "RTL Nastaleeq for Urdu & Arabic content", "Regional", "Jameel Noori Nastaleeq", "#FFFFFF / #FFD700", "text_color", "fade", "-", 4],
  [65, "Hindi / Devanagari", "🇮🇳", "NotoSans for Hindi & Devanagari scripts", "Regional", "Noto Sans", "#FFFFFF / #FF9933", "karaoke_fill", "pop_in", "-", 4],
  [66, "White Card Blink", "🗂️", "Dark words on a rounded white card, each one blinking in as spoken", "Creator", "Poppins Medium", "#000000 / #1F2022 / card #FFFFFF", "soft_blink", "none", "-", 5],
  [67, "Lime Olive", "💵", "Condensed caps in a lime gradient with a heavy olive shadow", "Creator", "Anton", "#8ABE4C / #8ABE4C", "text_color (off)", "settle_in", "-", 4],
  [68, "Comic Outline", "🦁", "Chunky comic caps with a hard black outline, two words at a time", "Creator", "Luckiest Guy", "#FFFFFF / #FFFFFF", "pop (off)", "none", "-", 2],
  [69, "Gold Punch", "🏆", "Heavy geometric gold caps with a hard drop shadow that punch in", "Creator", "Jost Black", "#FFD700 / #FFD700", "text_color (off)", "punch_in", "-", 4],
  [70, "Focus Caps", "🕶️", "Clean semibold caps that pull into focus from a soft blur", "Creator", "Mona Sans SemiBold", "#FFFFFF / #FFFFFF", "text_color (off)", "soft_blur_in", "-", 5],
  [71, "Purple Pair", "💜", "Bold purple caps, two words at a time, on a deep soft shadow", "Creator", "Montserrat", "#A34EFF / #A34EFF", "text_color (off)", "breathe_in", "-", 2],
  [72, "Orange Slab", "🟧", "White caps on a solid orange block", "Creator", "Inter", "#FFFFFF / #FFFFFF / card #F48601", "text_color (off)", "pop_in", "-", 3],
  [73, "Cream Drop", "🎞️", "Tight bold caps with one giant cream word dropped in the middle", "Creator", "Inter", "#FFFFFF / #FBEEC9 / hero #FBEEC9", "quick_reveal", "none", "hero_stack", 5],
  [74, "Warm Handwriting", "✍️", "Handwritten warm-orange words that turn white as they are spoken", "Creator", "Caveat", "#FF5A36 / #FFFFFF / hero #FFFFFF", "karaoke_fill", "rise_fade", "hero_stack", 5],
  [75, "Islamabad", "🌙", "Small yellow italic lead-in under one huge white script word", "Regional", "Poppins Italic (Satisfy)", "#F2FF00 / #F2FF00 / hero #FFFFFF", "text_color (off)", "rise_fade", "hero_stack", 5],
  [76, "Karachi", "🌊", "Wide spaced caps with a glowing red slab statement word beneath", "Regional", "Michroma (Alfa Slab One)", "#FFFFFF / #FFFFFF / accent #E70022", "text_color (off)", "fade", "accent_tail", 5],
  [77, "Goa", "🌴", "Warm glowing words that rise in, with a mint script word for emphasis", "Regional", "Onest Bold (Parisienne)", "#FFFFFF / #FFFFFF / hero #5FE0AE", "goa_rise", "none", "hero_stack", 6],
  [78, "Mumbai", "🎬", "Bollywood-yellow gradient caps with a white brush-script word to close", "Regional", "Archivo Black (Kaushan Script)", "#FAF830 / #FAF830 / accent #FFFFFF", "text_color (off)", "breathe_in", "accent_tail", 6],
  [79, "Delhi", "🕌", "Clean sans words that fade in, with a glowing serif-italic hero word", "Regional", "Instrument Sans SemiBold (Instrument Serif Italic)", "#FFFFFF / #FFFFFF / hero #FFFFFF", "quick_reveal", "none", "hero_stack", 5],
  [80, "Dhaka", "⚡", "Techy condensed caps with a glowing electric-yellow hero word", "Regional", "Chakra Petch Bold", "#FFFFFF / #FFFFFF / hero #FEFE00", "text_color (off)", "rise_fade", "hero_stack", 4],
  [81, "Kathmandu", "🏔️", "Tight lowercase with a soft yellow glow and an italic tail", "Regional", "Montserrat ExtraBold (Poppins Italic)", "#FFFFFF / #F9FD45 / accent #FFFFFF", "karaoke_fill", "rise_fade", "accent_tail", 5],
  [82, "Butter Glow", "🌟", "Heavy caps in a buttery yellow gradient with a warm glow, slowly growing in", "Trending", "Montserrat Black", "#FFF368 / #FFF368", "text_color (off)", "slow_grow", "-", 4],
  [83, "Neon Halo", "💡", "Spaced white caps with a big halo; the hero word glows neon yellow", "Trending", "Onest Bold", "#FFFFFF / #FFFFFF / hero #F8F636", "text_color (off)", "gentle_grow", "hero_stack", 4],
  [84, "Mota", "🍔", "Fat white caps in a thick black outline, with a lime hero word", "Trending", "Montserrat Black", "#FFFFFF / #FFFFFF / hero #7FFF33", "pop_smooth", "pop_in", "hero_stack", 3],
  [85, "Tabahi", "💣", "Comic-book caps with a heavy outline that slam in two at a time", "Trending", "Bangers", "#FFFFFF / #FFFFFF", "text_color (off)", "monster_pop", "-", 2],
  [86, "Ziada", "⬛", "Each line on its own rounded black card, lines lighting up in turn", "Trending", "Inter", "#FFFFFF / #FFFFFF / card #000000", "word_reveal", "line_fade", "two_line", 6],
  [87, "Seedha Saadha", "🧱", "Blocky caps in a thick black outline, words appearing as spoken", "Trending", "Rubik Black", "#FFFFFF / #FFFFFF", "quick_reveal", "none", "-", 3],
  [88, "Thora Cinematic", "🎥", "Film-title caps with very wide letter spacing, zooming softly in", "Trending", "Montserrat SemiBold", "#FFFFFF / #FFFFFF", "text_color (off)", "cinematic_zoom", "-", 3],
  [89, "Big Lime", "🟢", "Light lead-in with one enormous lime word in the middle", "Typography", "Inter", "#FFFFFF / #FFFFFF / hero #C8FF00", "text_color (off)", "rise_fade", "hero_stack", 4],
  [90, "Lime Glow", "🍋", "Bold white lead-in and a shimmering lime-gradient hero word", "Typography", "Inter ExtraBold (Inter)", "#FFFFFF / #FFFFFF / hero #A0D83E", "text_color (off)", "rise_fade", "hero_stack", 4],
  [91, "Chrome Fade", "🪞", "White-to-grey gradient words with an orange-gradient hero word", "Typography", "Inter ExtraBold (Inter)", "#FFFFFF / #FFFFFF / hero #FE9C03", "text_color (off)", "rise_fade", "hero_stack", 4],
  [92, "Engraved Serif", "🏛️", "Ivory serif italic with a deep red condensed hero word", "Typography", "Instrument Serif Italic (Anton)", "#FFFFF0 / #FFFFF0 / hero #A6190D", "text_color (off)", "rise_fade", "hero_stack", 5],
  [93, "Cover Story", "💎", "Spaced small caps, a huge fashion serif word and a gold script close", "Typography", "Montserrat SemiBold (Abril Fatface, Great Vibes)", "#FFFFFF / #FFFFFF / hero #F6E7C8 / accent #FFC14D", "text_color (off)", "rise_fade", "hero_accent", 5],
  [94, "Final Cut", "🎬", "Trailer title: one giant condensed word between two spaced rows", "Typography", "Oswald (Anton)", "#D8DDE0 / #D8DDE0 / hero #FFFFFF", "text_color (off)", "soft_blur_in", "three_row", 6],
  [95, "Serif Sandwich", "🥪", "Italic serif rows wrapped around a tall lime word", "Typography", "Instrument Serif Italic (Anton)", "#FFFFFF / #FFFFFF / hero #E7FF8C", "text_color (off)", "rise_fade", "three_row", 6],
  [96, "Field Notes", "📓", "Documentary typewriter rows around a display serif word", "Typography", "Courier Prime (DM Serif Display)", "#EFE6D2 / #EFE6D2 / hero #FFFFFF", "text_color (off)", "soft_blur_in", "three_row", 5],
  [97, "Street Note", "🖊️", "Heavy block caps signed off with a red marker word", "Typography", "Poppins SemiBold (Bowlby One, Permanent Marker)", "#FFFFFF / #FFFFFF / hero #FFFFFF / accent #FF5A7A", "text_color (off)", "pop_in", "hero_accent", 5],
  [98, "Keynote", "🛰️", "Wide tech caps, an extra-black word and a soft italic close", "Typography", "Michroma (Unbounded Black, Instrument Serif Italic)", "#C9D0FF / #C9D0FF / hero #FFFFFF / accent #9FE3FF", "text_color (off)", "rise_fade", "hero_accent", 4],
  [99, "Script Over", "🪶", "A script word resting on the shoulders of tall caps", "Typography", "Anton (Parisienne)", "#FFFFFF / #FFFFFF / accent #FFB35C", "text_color (off)", "rise_fade", "accent_head", 3],
  [100, "Reels Italic", "🌙", "Clean lowercase sans closed by a larger cream serif italic word", "Typography", "Poppins SemiBold (Instrument Serif Italic)", "#FFFFFF / #FFFFFF / accent #FFE39C", "text_color (off)", "rise_fade", "accent_tail", 4],
  [101, "Slab Close", "🧈", "Thin spaced lead-in, then the last word lands in fat yellow slab", "Typography", "Montserrat Light (Alfa Slab One)", "#FFFFFF / #FFFFFF / hero #FFD23F", "text_color (off)", "rise_fade", "hero_close", 5],
  [102, "Road Trip", "🛣️", "Condensed caps over two words of orange brush script", "Typography", "Oswald (Kaushan Script)", "#FFFFFF / #FFFFFF / accent #FF9D4D", "text_color (off)", "wipe_in", "accent_pair", 4],
  [103, "Monument", "🗿", "A giant serif opening word over thin spaced caps", "Typography", "Montserrat Light (Abril Fatface)", "#DFE6F2 / #DFE6F2 / hero #FFFFFF", "text_color (off)", "soft_blur_in", "hero_open", 4],
  [104, "Press Line", "🗞️", "Big condensed caps above a red typewriter line", "Typography", "Oswald (Courier Prime)", "#FFFFFF / #FFFFFF / accent #FF6B5E", "text_color (off)", "rise_fade", "accent_split", 5],
  [105, "Wide Title", "🟨", "Kinetic title: a wide amber word over a small white subtitle", "Typography", "Michroma (Unbounded Black)", "#FFFFFF / #FFFFFF / hero #F5A623", "text_color (off)", "punch_in", "hero_open", 4],
  [106, "Overprint", "🔖", "Tiny white words printed straight across one huge amber word", "Typography", "Inter ExtraBold (Unbounded Black)", "#FFFFFF / #FFFFFF / hero #F5A623", "text_color (off)", "pop_in", "hero_open", 3],
  [107, "Title Sandwich", "🍔", "Wide amber first and last words pressed around a tiny white line", "Typography", "Michroma (Unbounded Black)", "#FFFFFF / #FFFFFF / accent #F5A623", "text_color (off)", "pop_in", "accent_bookends", 4],
  [108, "Dual Tone", "🌓", "The same wide face split into an amber row and a white row", "Typography", "Unbounded Black", "#F5A623 / #F5A623 / accent #FFFFFF", "text_color (off)", "slide_up", "accent_split", 4],
  [109, "Tiny Tail", "🐾", "Wide amber caps with the closing words dropped small in white", "Typography", "Unbounded Black (Michroma)", "#F5A623 / #F5A623 / accent #FFFFFF", "text_color (off)", "rise_fade", "accent_split", 3],
  [110, "Title Tag", "🏁", "Heavy black caps on square white cards, one card per row", "Typography", "Archivo Black", "#0A0A0A / #0A0A0A / card #FFFFFF", "text_color (off)", "pop_in", "two_line", 4],
  [111, "Green Board", "🟩", "One word per row in black, with a white hero, on a green board", "Typography", "Montserrat Black", "#0E0E0E / #0E0E0E / hero #FFFFFF / card #0F7A3A", "text_color (off)", "drop_stack", "word_stack", 4],
  [112, "Studio Grey", "🌫️", "Quiet grey lowercase, then one big word fading from white to grey", "Typography", "Inter ExtraBold", "#BDBDBD / #BDBDBD / hero #FFFFFF", "text_color (off)", "soft_blur_in", "hero_close", 4],
  [113, "Clean Shadow", "🤍", "Plain white text with a barely-there shadow", "Professional", "Inter", "#FFFFFF / #FFFFFF", "text_color (off)", "fade", "-", 6],
  [114, "Soft Reveal", "🫧", "Medium-weight words that fade in one by one in soft grey", "Professional", "Inter Medium", "#D7DAD8 / #D7DAD8", "quick_reveal", "none", "-", 6],
  [115, "Clean Motion", "〰️", "Semibold words that rise and fade in as they are spoken", "Professional", "Inter SemiBold", "#FFFFFF / #FFFFFF", "clean_motion", "none", "-", 5],
  [116, "Liquid Glass", "🧊", "A frosted pill card; spoken words brighten from warm grey to white", "Effects", "Mona Sans", "#918B7C / #FFFFFF / card #FFFFFF", "karaoke_fill", "fade", "-", 5],
  [117, "Deep Glow", "🔮", "Heavy caps haloed in a layered magenta neon glow", "Effects", "Montserrat Black", "rgba(255,255,255,0.85) / #FFFFFF", "glow_in", "none", "-", 4],
  [118, "Clean Glow", "✨", "Plain white text wrapped in a soft white glow", "Effects", "Inter", "#FFFFFF / #FFFFFF", "text_color (off)", "fade", "-", 5],
  [119, "Green Bubble", "🫛", "A green rounded chip jumps behind each spoken word", "Effects", "Roboto Medium", "#FFFFFF / #48A680", "background", "none", "-", 5],
  [120, "Green Pop", "💚", "Black-outlined white caps; the spoken word pops bright green", "Effects", "Montserrat Black", "#FFFFFF / #0BDD28", "pop", "none", "-", 3],
  [121, "Black Punch", "🖤", "Black condensed caps with a silver hairline, punching off the video", "Effects", "Anton", "#000000 / #000000", "text_color (off)", "punch_in", "-", 3],
  [122, "Pink Underline", "🩷", "White words on hot-pink line cards", "Effects", "Inter SemiBold", "#FFFFFF / #FFFFFF / card #FF1493", "text_color (off)", "rise_fade", "two_line", 5],
  [123, "Zero Gravity", "🪐", "Words drift weightlessly on big rounded pink cards", "Effects", "Montserrat SemiBold", "#FFFFFF / #FFFFFF / card #E53268", "float", "pop_rotate", "two_line", 4],
  [124, "Top Up", "🔝", "Floating outlined words with a gold hero word", "Effects", "Poppins", "#FFFFFF / #FFFFFF / hero #ECCC5E", "float", "rise_fade", "hero_close", 3],
  [125, "Flicker", "📡", "Thin light words with a wide, glowing techno hero word that flickers", "Effects", "Roboto Light (Michroma)", "#FFFFFF / #FFFFFF / hero #F0F6FC", "flicker", "fade", "hero_stack", 5],
  [126, "Pixel Word", "👾", "Retro pixel-font captions", "Effects", "Silkscreen", "#FFFFFF / #FFFFFF", "char_snap", "none", "-", 4],
  [127, "Amber Word", "🟠", "Semibold white words; the spoken one turns amber", "Effects", "Montserrat SemiBold", "#FFFFFF / #F5A623", "text_color", "fade", "-", 5],
  [128, "Double Trouble", "🎭", "Light words where the one being spoken snaps to extra-bold", "Effects", "Montserrat Light (Montserrat ExtraBold)", "#FFFFFF / #FFFFFF / hero #FFFFFF", "word_focus", "none", "hero_close", 4],
];

const CORE = [
  "font_name", "font_size", "font_color", "highlight_color", "highlight_style", "words_per_caption",
  "caption_animation", "outline_color", "outline_size", "highlight_current_word",
] as const;
const FORBIDDEN = ["x", "y", "hide_punctuation", "hide_emojis", "mask_profanity", "add_emojis", "close_gaps"];
const HERO_LAYOUTS = new Set(captionLayouts.filter((l) => l.hero).map((l) => l.value));
const byName = (name: string) => BUILT_IN_TEMPLATES.find((t) => t.name === name)!;
const styles = BUILT_IN_TEMPLATES.map((t) => t.style);

describe("the built-in templates", () => {
  it("lists 128 rows in order, with the category counts", () => {
    expect(BUILT_IN_TEMPLATES.map((t) => t.name)).toEqual(TABLE.map((l) => l[1]));
    const counts: Record<string, number> = {};
    for (const t of BUILT_IN_TEMPLATES) counts[t.category] = (counts[t.category] ?? 0) + 1;
    expect(counts).toEqual({ Animated: 10, Trending: 9, Creator: 12, Typography: 42, Kinetic: 23, Effects: 19, Professional: 4, Regional: 9 });
    expect(Object.keys(counts).sort()).toEqual([...TEMPLATE_CATEGORIES].sort());
  });

  it("names are unique without regard to case and each emoji is one grapheme", () => {
    expect(new Set(BUILT_IN_TEMPLATES.map((t) => t.name.toLocaleLowerCase())).size).toBe(128);
    const seg = new Intl.Segmenter(undefined, { granularity: "grapheme" });
    for (const t of BUILT_IN_TEMPLATES) {
      expect([...seg.segment(t.emoji)], t.name).toHaveLength(1);
      expect(/[\p{L}\p{N}\s]/u.test(t.emoji), t.name).toBe(false);
    }
  });

  it("every row names the ten core fields and none of the project's keys (only Urdu / Arabic names rtl)", () => {
    for (const t of BUILT_IN_TEMPLATES) {
      for (const k of CORE) expect(t.style[k], `${t.name}.${k}`).toBeDefined();
      for (const k of FORBIDDEN) expect(k in t.style, `${t.name}.${k}`).toBe(false);
    }
    expect(BUILT_IN_TEMPLATES.filter((t) => "rtl" in t.style).map((t) => t.name)).toEqual(["Urdu / Arabic"]);
  });

  it("42 rows switch the highlight off and 73 the attention words", () => {
    expect(styles.filter((s) => s.highlight_current_word === false)).toHaveLength(42);
    expect(styles.filter((s) => s.emphasize_viral_words === false)).toHaveLength(73);
    // Effects that hide unspoken words keep attention words off unless the row is given in full.
    const hiding = new Set(["word_reveal", "typo_rise", "word_by_word", "zoom_burst", "fade_in_out", "bounce_burst", "typewriter", "quick_reveal", "goa_rise", "clean_motion", "glow_in"]);
    for (const t of BUILT_IN_TEMPLATES) {
      if (t.style.highlight_current_word && hiding.has(t.style.highlight_style!)) expect(t.style.emphasize_viral_words, t.name).toBe(false);
    }
  });

  it.each([
    ["font_size", 20, 96],
    ["words_per_caption", 2, 6],
    ["hero_scale", 1.25, 3.8],
    ["accent_scale", 0.42, 4],
    ["line_gap", -2.4, 0.9],
    ["outline_size", 0, 16],
  ] as const)("%s stays within %d to %d and reaches both ends", (key, lo, hi) => {
    const values = styles.map((s) => s[key]).filter((v): v is number => typeof v === "number");
    expect(Math.min(...values)).toBe(lo);
    expect(Math.max(...values)).toBe(hi);
  });

  it("names only known effects, entries, layouts and families", () => {
    expect(TEMPLATE_FONT_FAMILIES).toHaveLength(65);
    const layouts = new Set(captionLayouts.map((l) => l.value));
    const families = new Set(TEMPLATE_FONT_FAMILIES);
    const used = new Set<string>();
    for (const { name, style } of BUILT_IN_TEMPLATES) {
      expect(isHighlightStyle(style.highlight_style), name).toBe(true);
      expect(isEntryAnimation(style.caption_animation), name).toBe(true);
      if (style.caption_layout !== undefined) expect(layouts.has(style.caption_layout), name).toBe(true);
      for (const f of [style.font_name, style.hero_font, style.accent_font]) {
        if (f === undefined) continue;
        expect(families.has(f), `${name}: ${f}`).toBe(true);
        used.add(f);
      }
    }
    expect(used.size).toBe(65);
  });

  it.each(TABLE)("#%d %s agrees with its table line", (n, name, emoji, description, category, family, colours, spoken, entry, layout, words) => {
    const t: CaptionTemplate = BUILT_IN_TEMPLATES[n - 1];
    const s = t.style;
    expect([t.name, t.emoji, t.description, t.category]).toEqual([name, emoji, description, category]);
    const [, main, inner] = /^(.*?)(?: \((.*)\))?$/.exec(family)!;
    expect(s.font_name).toBe(main);
    const extra = inner ? inner.split(", ") : [];
    const lay = layout === "-" ? undefined : layout;
    if (extra.length === 2) expect([s.hero_font, s.accent_font]).toEqual(extra);
    else if (extra.length === 1) expect(HERO_LAYOUTS.has(lay!) ? s.hero_font : s.accent_font).toBe(extra[0]);
    const [text, spokenColour, ...rest] = colours.split(" / ");
    expect([s.font_color, s.highlight_color]).toEqual([text, spokenColour]);
    const role = Object.fromEntries(rest.map((r) => r.split(" ")));
    expect(s.hero_color).toBe(role.hero);
    expect(s.accent_color).toBe(role.accent);
    if (role.card) {
      expect(s.caption_bg_color).toBe(role.card);
      expect(s.caption_bg_opacity).toBeGreaterThan(0.15);
    } else {
      expect(s.caption_bg_opacity ?? 0).toBe(0);
    }
    expect(s.highlight_style).toBe(spoken.replace(" (off)", ""));
    expect(s.highlight_current_word).toBe(!spoken.endsWith("(off)"));
    expect([s.caption_animation, s.caption_layout, s.words_per_caption]).toEqual([entry, lay, words]);
    // A family named after its weight is drawn at that weight, not made bolder.
    if (/ (Black|ExtraBold|SemiBold|Medium|Light|Bold)$/.test(s.font_name!) && name !== "Hero Word") expect(s.font_weight).toBe("normal");
  });

  it("the rows given in full hold exactly their keys", () => {
    const full: Record<string, Partial<CaptionStyle>> = {
      "Typewriter Cursor": { font_name: "Courier Prime", font_size: 56, font_color: "#FFFFFF", highlight_color: "#FFFFFF", highlight_style: "typewriter", words_per_caption: 4, caption_animation: "none", outline_color: "#000000", outline_size: 0, highlight_current_word: true, emphasize_viral_words: false, line_gap: 0.1, caption_bg_color: "#000000", caption_bg_opacity: 0.55, caption_layout: "two_line" },
      "Script Punch": { font_name: "Anton", font_size: 62, font_color: "#D9F35B", highlight_color: "#FFFFFF", highlight_style: "typo_build", words_per_caption: 4, caption_animation: "rise_fade", outline_color: "#0A0A0A", outline_size: 4, highlight_current_word: true, caption_layout: "accent_pair", text_case: "upper", accent_font: "Playfair Display", accent_color: "#E01B24", accent_scale: 1.15, accent_italic: true, accent_case: "none", line_gap: -0.02 },
      "Hero Word": { font_name: "Poppins ExtraBold", font_size: 40, font_color: "#FFFFFF", highlight_color: "#7CFC00", highlight_style: "typo_build", words_per_caption: 4, caption_animation: "rise_fade", outline_color: "#000000", outline_size: 4, highlight_current_word: true, caption_layout: "hero_stack", text_case: "lower", hero_font: "Poppins ExtraBold", hero_color: "#7CFC00", hero_scale: 2.1, line_gap: 0 },
      "Urdu / Arabic": { font_name: "Jameel Noori Nastaleeq", font_size: 70, font_color: "#FFFFFF", highlight_color: "#FFD700", highlight_style: "text_color", words_per_caption: 4, caption_animation: "fade", outline_color: "#000000", outline_size: 3, rtl: true, highlight_current_word: true },
      "White Card Blink": { font_name: "Poppins Medium", font_size: 58, font_weight: "normal", font_color: "#000000", highlight_color: "#1F2022", highlight_style: "soft_blink", words_per_caption: 5, caption_animation: "none", outline_color: "#000000", outline_size: 0, highlight_current_word: true, emphasize_viral_words: false, caption_bg_color: "#FFFFFF", caption_bg_opacity: 1, caption_bg_radius: 0.72, caption_bg_pad_x: 1, caption_bg_pad_y: 0.55 },
      "Lime Olive": { font_name: "Anton", font_size: 72, font_weight: "normal", font_color: "#8ABE4C", highlight_color: "#8ABE4C", highlight_style: "text_color", text_gradient: makeGradient(180, ["#77A748", 0], ["#8ABE4C", 0.25], ["#97DE25", 0.38], ["#99EA48", 0.5], ["#9FF747", 0.6], ["#A5FD4B", 1]), words_per_caption: 4, caption_animation: "settle_in", outline_color: "rgba(0,0,0,0.7)", outline_size: 1, highlight_current_word: false, emphasize_viral_words: false, text_case: "upper", shadow_color: "#474F2E", shadow_opacity: 0.9, shadow_blur: 0.25, shadow_x: 0.4, shadow_y: 0.4 },
      "Ziada": { font_name: "Inter", font_size: 54, font_weight: "bold", font_color: "#FFFFFF", highlight_color: "#FFFFFF", highlight_style: "word_reveal", words_per_caption: 6, caption_animation: "line_fade", outline_color: "#000000", outline_size: 0, highlight_current_word: true, emphasize_viral_words: false, caption_layout: "two_line", line_gap: 0.5, caption_bg_color: "#000000", caption_bg_opacity: 1, caption_bg_scope: "line", caption_bg_radius: 0.45, caption_bg_pad_x: 0.55, caption_bg_pad_y: 0.3 },
      "Overprint": { font_name: "Inter ExtraBold", font_size: 34, font_weight: "normal", font_color: "#FFFFFF", highlight_color: "#FFFFFF", highlight_style: "text_color", words_per_caption: 3, caption_animation: "pop_in", outline_color: "#000000", outline_size: 5, highlight_current_word: false, emphasize_viral_words: false, text_case: "upper", caption_layout: "hero_open", hero_font: "Unbounded Black", hero_color: "#F5A623", hero_scale: 3.8, line_gap: -2.4 },
      "Liquid Glass": { font_name: "Mona Sans", font_size: 56, font_weight: "normal", font_color: "#918B7C", highlight_color: "#FFFFFF", highlight_style: "karaoke_fill", words_per_caption: 5, caption_animation: "fade", outline_color: "#000000", outline_size: 0, highlight_current_word: true, emphasize_viral_words: false, caption_bg_color: "#FFFFFF", caption_bg_opacity: 0.2, caption_bg_radius: 1.4, caption_bg_pad_x: 1.3, caption_bg_pad_y: 0.75, caption_bg_blur: 0.3 },
      "Deep Glow": { font_name: "Montserrat Black", font_size: 66, font_weight: "normal", font_color: "rgba(255,255,255,0.85)", highlight_color: "#FFFFFF", highlight_style: "glow_in", words_per_caption: 4, caption_animation: "none", position: "center", outline_color: "#000000", outline_size: 0, highlight_current_word: true, emphasize_viral_words: false, text_case: "upper", glow_color: "#FF00FF", glow_size: 0.55, glow_opacity: 0.95 },
    };
    expect(Object.keys(full)).toHaveLength(10);
    for (const [name, style] of Object.entries(full)) expect(byName(name).style, name).toStrictEqual(style);
    expect("font_weight" in byName("Hero Word").style).toBe(false);
  });
});

describe("applying a template", () => {
  const apply = (style: CaptionStyle, name: string) => applyStylePatch(style, templateStyleOf(byName(name).style));

  it("Lime Olive replaces a glow with its gradient, shadow and caps; Gold Slam then clears them", () => {
    const glowing = { ...defaultCaptionStyle(), glow_color: "#00FFFF", glow_size: 0.8 };
    const lime = apply(glowing, "Lime Olive");
    expect(lime.glow_color).toBeUndefined();
    expect(lime.glow_size).toBe(0.4);
    expect(lime.text_gradient?.stops).toHaveLength(6);
    expect([lime.shadow_color, lime.text_case]).toEqual(["#474F2E", "upper"]);
    const gold = apply(lime, "Gold Slam");
    expect([gold.text_gradient, gold.shadow_color]).toEqual([undefined, undefined]);
    expect("text_gradient" in gold).toBe(false);
  });

  it("Overprint prints its small row across a 129 px hero word", () => {
    const p = new CaptionPainter(new FakeContext());
    p.setWords(["huge", "tiny", "words"].map((text, i) => ({ text, start: i, end: i + 1, confidence: 1 })));
    p.setStyle(apply(defaultCaptionStyle(), "Overprint"));
    const f = p.compose(0.5, { w: 1080, h: 1920 })!;
    const hero = f.units.find((u) => u.unit.role === "hero")!;
    const small = f.units.find((u) => u.unit.role === "normal")!;
    expect(p.getRoles(p.styleOf(0)).hero.size).toBe(129);
    // Row centres sit half of each row plus the gap apart: the gap is -2.4 × 34.
    expect(small.y - hero.y).toBeCloseTo(129 / 2 + 34 / 2 - 81.6, 6);
  });

  it("Urdu / Arabic leaves the project's direction alone", () => {
    for (const rtl of [false, true]) expect(apply({ ...defaultCaptionStyle(), rtl }, "Urdu / Arabic").rtl).toBe(rtl);
  });
});
