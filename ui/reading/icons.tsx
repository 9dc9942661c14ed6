import {
  ArrowLeft,
  ArrowRight,
  Check,
  Maximize2,
  Minimize2,
  TableOfContents,
  Type,
  Undo2,
  type IconNode,
} from 'lucide';

// The reader's icons, from the interface's one icon set at its one stroke width.
const ICONS = {
  previous: ArrowLeft,
  next: ArrowRight,
  contents: TableOfContents,
  appearance: Type,
  back: Undo2,
  focus: Maximize2,
  unfocus: Minimize2,
  finish: Check,
} satisfies Record<string, IconNode>;

export type ReaderIcon = keyof typeof ICONS;

/** Decorative: the control around it carries the accessible name. */
export function Icon({ name }: { name: ReaderIcon }) {
  return (
    <svg
      class="kavra-icon"
      xmlns="http://www.w3.org/2000/svg"
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.75"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {ICONS[name].map(([tag, attrs], index) => {
        const Tag = tag as 'path';
        return <Tag key={index} {...(attrs as Record<string, string>)} />;
      })}
    </svg>
  );
}
