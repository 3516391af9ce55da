// The faces the template cards on screen are drawn in: for each family a card
// names that the backend lists, whether the document has it loaded. A family
// the machine lacks (listed as missing when the fonts were gathered) falls back
// and is left out.
export function cardFaces(driver) {
  return driver.value(`
    await document.fonts.ready;
    const listed = new Set((await window.morvelaBridge.invoke("get_fonts", {})).map((f) => f.family_name));
    const families = [...new Set([...document.querySelectorAll(".tcard__line")].map((el) => getComputedStyle(el).fontFamily.split(",")[0].trim()))];
    const loaded = new Set();
    document.fonts.forEach((f) => f.status === "loaded" && loaded.add(f.family.replace(/^"|"$/g, "")));
    return families.filter((f) => listed.has(f.replace(/^"|"$/g, ""))).map((f) => [f, document.fonts.check("800 15px " + f), loaded.has(f.replace(/^"|"$/g, ""))]);`);
}
