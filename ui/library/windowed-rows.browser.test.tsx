// The row window in the real engine: a burst of renders within one frame is
// caught up once the frame is over, rather than left showing a stale window.
import { render } from 'preact';
import { useRef } from 'preact/hooks';
import { afterEach, expect, it } from 'vitest';
import { OVERSCAN, useWindowedRows, windowPadding } from './windowed-rows';

const ROW = 20;
const VIEW = 300;

function List({ count }: { count: number }) {
  const ref = useRef<HTMLUListElement>(null);
  const rows = useWindowedRows(count, ref);
  return (
    <div style={{ height: `${VIEW}px`, overflow: 'auto' }}>
      <ul ref={ref} style={{ margin: 0, padding: 0, ...windowPadding(rows, count) }}>
        {Array.from({ length: rows.end - rows.start }, (_, i) => (
          <li key={rows.start + i} style={{ height: `${ROW}px` }}>
            {rows.start + i}
          </li>
        ))}
      </ul>
    </div>
  );
}

const host = document.createElement('div');
document.body.append(host);
afterEach(() => render(null, host));

const frames = (n: number) =>
  new Promise<void>((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  });

it('shows the rows of the last count after many renders in one frame, as a fast import makes', async () => {
  render(<List count={0} />, host);
  await frames(2);
  for (let count = 1; count <= 60; count += 1) render(<List count={count} />, host);
  await frames(3);
  const shown = [...host.querySelectorAll('li')].map((li) => Number(li.textContent));
  expect(shown[0]).toBe(0);
  expect(shown.length).toBe(VIEW / ROW + OVERSCAN);
  expect(host.querySelector('ul')!.scrollHeight).toBe(60 * ROW);
});
