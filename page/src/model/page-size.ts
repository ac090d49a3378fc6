/** A page's size as it is displayed, in points: crop box, rotation and user unit applied. */
export interface PageSize {
  width: number;
  height: number;
}
