export function Spinner({ size = "md", className }: { size?: "xs" | "md" | "lg"; className?: string }) {
  const classes = ["spinner"];
  if (size !== "md") classes.push(`spinner--${size}`);
  if (className) classes.push(className);
  return <span className={classes.join(" ")} role="status" aria-label="Loading" />;
}
