import { useEffect, useRef } from 'preact/hooks';
import { register, update } from './navigation-bridge';

/**
 * Gives the title bar's Back button to the workspace while `canBack` holds.
 * Forward never goes anywhere in this workspace.
 */
export function useTitleBarBack(canBack: boolean, back: () => void): void {
  const latest = useRef(back);
  latest.current = back;

  useEffect(
    () =>
      register(
        () => latest.current(),
        () => {},
      ),
    [],
  );

  useEffect(() => {
    update(canBack, false);
  }, [canBack]);
}
