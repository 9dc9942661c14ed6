import {
  ArrowLeft,
  ArrowRight,
  Bookmark,
  BookOpen,
  Check,
  ChevronRight,
  CircleAlert,
  Clock,
  Ellipsis,
  Library,
  Lock,
  Maximize2,
  Minimize2,
  Moon,
  PanelLeft,
  Plus,
  Search,
  Settings,
  Sun,
  TableOfContents,
  Type,
  Undo2,
  X,
  type IconNode,
} from 'lucide';

// One icon set, one stroke width. Only the icons listed here end up in the bundle.
const ICONS = {
  'arrow-left': ArrowLeft,
  'arrow-right': ArrowRight,
  bookmark: Bookmark,
  'book-open': BookOpen,
  check: Check,
  'chevron-right': ChevronRight,
  'circle-alert': CircleAlert,
  clock: Clock,
  ellipsis: Ellipsis,
  library: Library,
  lock: Lock,
  maximize: Maximize2,
  minimize: Minimize2,
  moon: Moon,
  'panel-left': PanelLeft,
  plus: Plus,
  search: Search,
  settings: Settings,
  sun: Sun,
  'table-of-contents': TableOfContents,
  type: Type,
  undo: Undo2,
  x: X,
} satisfies Record<string, IconNode>;

export type IconName = keyof typeof ICONS;

export interface IconProps {
  /** A name from the set above, or any node from the icon library. */
  name: IconName | IconNode;
  class?: string;
  size?: number;
}

/** Decorative: the control around it carries the accessible name. */
export function Icon({ name, class: className, size = 18 }: IconProps) {
  const node = typeof name === 'string' ? ICONS[name] : name;
  return (
    <svg
      class={className ? `kavra-icon ${className}` : 'kavra-icon'}
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.75"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {node.map(([tag, attrs], index) => {
        const Tag = tag as 'path';
        return <Tag key={index} {...(attrs as Record<string, string>)} />;
      })}
    </svg>
  );
}
