let answer: boolean | undefined;

/**
 * Whether the user asked for reduced motion. Read once and kept for the page's
 * life; when the query cannot be evaluated we err on the side of less motion.
 */
export function prefersReducedMotion(): boolean {
  if (answer === undefined) {
    try {
      answer = typeof window.matchMedia !== "function" || window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    } catch {
      answer = true;
    }
  }
  return answer;
}
