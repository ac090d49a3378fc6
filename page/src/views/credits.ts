// Who the footer credits and where its link leads. Change them here only.
export const CREDIT_NAME = "sheetcleave contributors";
export const SOURCE_PAGE_URL = "https://github.com/sheetcleave/sheetcleave";
