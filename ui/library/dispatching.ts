// The dispatcher reports a refusal through `onError` and resolves with nothing;
// import and the library's own actions want the refusal as a rejection, so
// that each shows its message in its own place.
import type { Dispatch, OpResult } from '../records';

export type StrictDispatch = (name: string, args: Record<string, unknown>) => Promise<OpResult>;

export function strictDispatch(dispatch: Dispatch, fallback: string): StrictDispatch {
  return async (name, args) => {
    let refusal: Error | null = null;
    const result = await dispatch(name, args, {
      onError: (error) => {
        refusal = error;
      },
    });
    if (refusal) throw refusal;
    // Without a refusal and without a result the operation never ran (its code failed to load).
    if (!result) throw new Error(fallback);
    return result;
  };
}
