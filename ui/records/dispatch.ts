// The dispatcher: the one road from the interface to the vault. It builds a call
// and submits it to the backend; views never write records or storage themselves.

import type { WorkspaceClock } from './clock';
import { opDef, type OpCall, type OpResult } from './engine';
import { OpError, toOpError } from './errors';
import { newId } from './ids';
import type { Actor, VaultState } from './types';

export type SubmitAnswer =
  { status: 'applied'; result: OpResult; state: VaultState } | { status: 'rejected'; error: OpError };

/** What the dispatcher needs of a backend (the encrypted local backend fulfils it). */
export interface OpBackend {
  submit(call: OpCall): Promise<SubmitAnswer>;
}

export interface DispatchOptions {
  /** Receives a refusal instead of the error toast. */
  onError?: (error: OpError) => void;
}

export interface DispatcherDeps {
  backend: OpBackend;
  clock: WorkspaceClock;
  /** The actor of the calls: the owner on this device's `deviceName`. */
  actor: () => Actor;
  /** Makes a state the workspace state. */
  publish: (state: VaultState) => void;
  /** Shows a refusal nobody took through `onError`. */
  showError: (message: string) => void;
  /** Wraps every dispatch as a tracked task, so a pending reload can wait for it. */
  track?: <T>(task: Promise<T>) => Promise<T>;
  /** Loads the code that holds the operations; a failure starts the shell's recovery. */
  loadOperations?: () => Promise<void>;
  onLoadFailed?: (error: unknown) => void;
}

export type Dispatch = (
  name: string,
  args?: Record<string, unknown>,
  options?: DispatchOptions,
) => Promise<OpResult | undefined>;

export function createDispatcher(deps: DispatcherDeps): Dispatch {
  const report = (error: OpError, options: DispatchOptions) => {
    if (options.onError) options.onError(error);
    else deps.showError(error.message);
  };

  const run = async (name: string, args: Record<string, unknown>, options: DispatchOptions) => {
    if (deps.loadOperations) {
      try {
        await deps.loadOperations();
      } catch (error) {
        deps.onLoadFailed?.(error);
        return undefined;
      }
    }
    const def = opDef(name);
    if (!def) {
      report(new OpError('invalid', `Unknown action ${name}`), options);
      return undefined;
    }
    const filled: Record<string, unknown> = { ...args };
    for (const key of def.ids ?? [])
      if (filled[key] === undefined || filled[key] === null) filled[key] = newId();
    const call: OpCall = { opId: newId(), op: name, args: filled, at: deps.clock.iso(), actor: deps.actor() };
    let answer: SubmitAnswer;
    try {
      answer = await deps.backend.submit(call);
    } catch (error) {
      report(toOpError(error), options);
      return undefined;
    }
    if (answer.status === 'rejected') {
      report(toOpError(answer.error), options);
      return undefined;
    }
    deps.publish(answer.state);
    return answer.result;
  };

  return (name, args = {}, options = {}) => {
    const task = run(name, args, options);
    return deps.track ? deps.track(task) : task;
  };
}
