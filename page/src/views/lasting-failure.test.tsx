// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { NotificationHost } from "../notifications/notification-host";
import { notify } from "../notifications/notify";
import { lastingFailure } from "./lasting-failure";

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom lays nothing out; give every card a height so the host shows it.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => ({ height: 40 }) as DOMRect);
});

afterEach(() => {
  cleanup();
  notify.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it("stays long after an error would have left, and goes when dismissed", () => {
  render(<NotificationHost />);
  const text = "Could not save scan_A4.pdf: the file has changed on disk since it was opened";
  act(() => void lastingFailure(text));
  act(() => vi.advanceTimersByTime(10 * 60_000));
  expect(screen.getByText(text)).toBeTruthy();

  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  act(() => vi.advanceTimersByTime(1000));
  expect(screen.queryByText(text)).toBeNull();
});
