// The small mark in the footer link: a round badge with angle brackets and a
// slash knocked out of it. Drawn for this project; one filled path, with the
// even-odd rule cutting the three glyphs out of the disc.
const MARK_PATH =
  "M512 64a448 448 0 1 0 0 896a448 448 0 1 0 0-896z" +
  "M400 352L240 512L400 672L448 624L336 512L448 400z" +
  "M624 352L784 512L624 672L576 624L688 512L576 400z" +
  "M540 320L580 332L484 704L444 692z";

export function CodeHostingMark() {
  return (
    <svg
      className="inline-block text-xl mb-1"
      viewBox="64 64 896 896"
      width="1em"
      height="1em"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
    >
      <path fillRule="evenodd" d={MARK_PATH} />
    </svg>
  );
}
