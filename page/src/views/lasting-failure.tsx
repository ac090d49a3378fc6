import { notify } from "../notifications/notify";

// A failure the user is to read at leisure (a file that could not be saved):
// a notification that stays until its Dismiss button is pressed, rather than
// leaving after a few seconds as other errors do.

/** Raises `message` as such a failure; gives its id. */
export function lastingFailure(message: string): string {
  return notify.error(
    (toast) => (
      <span className="flex items-center gap-2">
        <span>{message}</span>
        <button
          type="button"
          className="rounded border border-gray-400 px-2 py-0.5 text-sm hover:bg-gray-100"
          onClick={() => notify.dismiss(toast.id)}
        >
          Dismiss
        </button>
      </span>
    ),
    { duration: Infinity },
  );
}
