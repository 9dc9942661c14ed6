import { useRef } from 'preact/hooks';
import { Icon } from '../kit/icons';
import { toasts as defaultStack, type Toast, type ToastStack } from './toasts';

function ToastText({ toast }: { toast: Toast }) {
  if (!toast.name) return <span class="kavra-toast-text">{toast.text}</span>;
  const at = toast.text.indexOf(toast.name);
  return (
    <span class="kavra-toast-text">
      {toast.text.slice(0, at)}
      <strong>{toast.name}</strong>
      {toast.text.slice(at + toast.name.length)}
    </span>
  );
}

function ToastCard({ toast, stack }: { toast: Toast; stack: ToastStack }) {
  // Hover and focus pause independently; the timer runs again only when both have gone.
  const holds = useRef({ hover: false, focus: false });
  const hold = (which: 'hover' | 'focus', on: boolean) => {
    const wasHeld = holds.current.hover || holds.current.focus;
    holds.current[which] = on;
    const isHeld = holds.current.hover || holds.current.focus;
    if (isHeld && !wasHeld) stack.pause(toast.id);
    if (!isHeld && wasHeld) stack.resume(toast.id);
  };
  return (
    <div
      class={toast.tone === 'error' ? 'kavra-toast kavra-toast-error' : 'kavra-toast'}
      data-toast-id={toast.id}
      onMouseEnter={() => hold('hover', true)}
      onMouseLeave={() => hold('hover', false)}
      onFocusIn={() => hold('focus', true)}
      onFocusOut={(event) => {
        const next = event.relatedTarget;
        if (!(next instanceof Node && event.currentTarget.contains(next))) hold('focus', false);
      }}
    >
      {toast.tone === 'error' && <Icon name="circle-alert" class="kavra-toast-icon" />}
      <ToastText toast={toast} />
      {toast.action && (
        <button
          type="button"
          class="kavra-button kavra-toast-action"
          onClick={() => stack.runAction(toast.id)}
        >
          {toast.action.label}
        </button>
      )}
      <button
        type="button"
        class="kavra-icon-button kavra-toast-dismiss"
        aria-label="Dismiss"
        data-tooltip="Dismiss"
        onClick={() => stack.dismiss(toast.id)}
      >
        <Icon name="x" />
      </button>
    </div>
  );
}

/** The stack, drawn above the workspace and announced politely. */
export function ToastLayer({ stack = defaultStack }: { stack?: ToastStack }) {
  return (
    <div class="kavra-toast-stack" role="status" aria-live="polite" aria-relevant="additions text">
      {stack.toasts.value.map((toast) => (
        <ToastCard key={toast.id} toast={toast} stack={stack} />
      ))}
    </div>
  );
}
