import { useState } from "react";

import logoUrl from "../assets/logo.svg";
import { drawBlobStyles } from "./background-blobs";
import { CodeHostingMark } from "./code-hosting-mark";
import { CREDIT_NAME, SOURCE_PAGE_URL } from "./credits";
import type { SplitWorkflow } from "../workflow/split-workflow";
import { SplitPanel } from "./split-panel";
import { useWindowSeen } from "./window-seen";

/** The page's one view: background, title, tagline, the split panel (given its workflow) and the footer credit. */
export function LandingView({ workflow }: { workflow: SplitWorkflow }) {
  // Drawn on the first render only: the arrangement changes with every start
  // of the page and then stays put.
  const [blobs] = useState(() => drawBlobStyles(Math.random));
  const seen = useWindowSeen();

  return (
    <div className="relative min-h-screen w-full bg-gradient-to-b from-blue-100 to-white flex flex-col items-center justify-center p-4">
      <div className="absolute inset-0 z-0 opacity-50">
        <svg className="w-full h-full" viewBox="0 0 100 100" xmlns="http://www.w3.org/2000/svg">
          <defs>
            <pattern id="grid" width="10" height="10" patternUnits="userSpaceOnUse">
              <path d="M 10 0 L 0 0 0 10" fill="none" stroke="rgba(0,0,0,0.05)" strokeWidth="0.5" />
            </pattern>
          </defs>
          <rect width="100%" height="100%" fill="url(#grid)" />
        </svg>
      </div>
      <div className="absolute inset-0 z-0 overflow-hidden" data-testid="background-blobs">
        {blobs.map((style, index) => (
          <div
            key={index}
            className="absolute rounded-full mix-blend-multiply filter blur-xl opacity-70 animate-float"
            style={style}
          />
        ))}
      </div>
      <div className="z-10 text-center flex flex-col items-center w-full">
        <h1 className="title flex flex-col justify-center text-2xl sm:text-3xl md:text-4xl lg:text-6xl select-none hover:scale-105 transform duration-300 font-extrabold text-transparent bg-clip-text bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] mb-6">
          <img src={logoUrl} alt="An A3 sheet opening into two A4 halves along a dashed cut" className="h-12 md:h-20" />
          Cleavio
        </h1>
        <div className="select-none text-sm sm:text-lg md:text-xl pb-10 max-w-[70vw] hover:scale-105 transform duration-300">
          Crop PDF files from A3 to A4 size.
        </div>
        <SplitPanel workflow={workflow} />
        <div className="text-sm text-gray-500 text-center mt-16 select-none hover:scale-105 transform duration-300">
          <span className="mr-2">Made with {"\u2764\uFE0F"} by</span>
          <a href={SOURCE_PAGE_URL} target="_blank" className="hover:underline">
            <CodeHostingMark />
            <span className="text-[#FD4D07] ml-2">{CREDIT_NAME}</span>
          </a>
        </div>
      </div>
      <div className="absolute top-10 left-10 w-20 h-20 border-4 border-blue-300 rounded-full opacity-50" />
      <div
        className={`absolute bottom-10 right-10 w-16 h-16 bg-[#fd4d0772] rounded-lg animate-bounce opacity-50${seen ? "" : " animation-paused"}`}
      />
      <div className="absolute top-1/4 right-1/4 w-12 h-12 bg-yellow-300 rounded-full opacity-50" />
    </div>
  );
}
