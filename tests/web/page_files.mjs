// SPDX-License-Identifier: MIT
// The page's files, as web/page_files.cmake reads them from
// web/page_files.txt: the tests' one reading of that list.
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

export const WEB_SOURCE = fileURLToPath(new URL("../../web/", import.meta.url));

export function pageFiles(cmake = "cmake") {
  const out = execFileSync(cmake, ["-P", `${WEB_SOURCE}page_files.cmake`], { encoding: "utf8" });
  return out.split("\n").filter((l) => l !== "");
}
