import { useEffect } from 'preact/hooks';
import { MenuLayer } from './menu/MenuLayer';
import { ToastLayer } from './ToastLayer';
import { installTooltips } from './tooltip';

/** The toast stack, the open menu and the tooltip layer, drawn above everything else. */
export function ShellLayers() {
  useEffect(() => installTooltips(), []);
  return (
    <>
      <MenuLayer />
      <ToastLayer />
    </>
  );
}
