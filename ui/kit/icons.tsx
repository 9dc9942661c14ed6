import {
  ArrowLeft,
  ArrowRight,
  Bookmark,
  BookMarked,
  BookmarkPlus,
  BookOpen,
  BookPlus,
  Check,
  ChevronRight,
  CircleAlert,
  Clock,
  Columns2,
  Ellipsis,
  Highlighter,
  Library,
  Lock,
  Maximize2,
  Minimize2,
  Moon,
  PanelLeft,
  Plus,
  Search,
  Settings,
  SquareX,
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
  'book-marked': BookMarked,
  'bookmark-plus': BookmarkPlus,
  'book-open': BookOpen,
  'book-plus': BookPlus,
  check: Check,
  'chevron-right': ChevronRight,
  'circle-alert': CircleAlert,
  clock: Clock,
  columns: Columns2,
  ellipsis: Ellipsis,
  highlighter: Highlighter,
  library: Library,
  lock: Lock,
  maximize: Maximize2,
  minimize: Minimize2,
  moon: Moon,
  'panel-left': PanelLeft,
  plus: Plus,
  search: Search,
  settings: Settings,
  'square-x': SquareX,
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
