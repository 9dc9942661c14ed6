import { useEffect } from 'preact/hooks';
import { MenuLayer } from './menu/menu-layer';
import { ToastLayer } from './toast-layer';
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
