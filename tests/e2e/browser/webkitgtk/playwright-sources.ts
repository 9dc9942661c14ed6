// Playwright's in-page helpers, taken from the installed playwright-core so
// both engines find elements, compute accessible names, judge visibility and
// fake time by the very same code: the selector engine (getByRole, getByText,
// :text-is, >> chains) with its expect checks, and the fake clock.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { runInNewContext } from 'node:vm';

const bundlePath = createRequire(import.meta.url).resolve('playwright-core/lib/coreBundle');
let cache: { injected: string; clock: string } | null = null;

/** The string literal assigned to `name` inside the generated source module at `marker`. */
function generatedSource(bundle: string, marker: string): string {
  const at = bundle.indexOf(`src/generated/${marker}"() {`);
  const match = at < 0 ? null : /\n\s+(\w+) = ('(?:[^'\\\n]|\\.)*');\n/y;
  if (match) match.lastIndex = bundle.indexOf('\n', at + marker.length + 20);
  const found = match?.exec(bundle);
  if (!found?.[2])
    throw new Error(
      `The ${marker} of playwright-core could not be found in ${bundlePath}; ` +
        'the WebKitGTK driver needs updating for this Playwright version.',
    );
  return String(runInNewContext(found[2]));
}

function sources(): { injected: string; clock: string } {
  if (!cache) {
    const bundle = readFileSync(bundlePath, 'utf8');
    cache = {
      injected: generatedSource(bundle, 'injectedScriptSource.ts'),
      clock: generatedSource(bundle, 'clockSource.ts'),
    };
  }
  return cache;
}

/**
 * Script that defines `window.__quibInjected` (Playwright's InjectedScript)
 * once per document.
 */
export function injectedScriptInstaller(): string {
  const options = {
    isUnderTest: false,
    sdkLanguage: 'javascript',
    frameSeq: 0,
    testIdAttributeName: 'data-testid',
    stableRafCount: 1,
    browserName: 'webkit',
    shouldPrependErrorPrefix: false,
    isUtilityWorld: false,
    customEngines: [],
  };
  return `if (!window.__quibInjected) {
    const module = {};
    ${sources().injected}
    Object.defineProperty(window, '__quibInjected', {
      value: new (module.exports.InjectedScript())(globalThis, ${JSON.stringify(options)}),
    });
  }`;
}

/** Init script that installs the fake clock (paused at the real time) in every new document. */
export function clockInstaller(): string {
  return `(() => {
    const module = {};
    ${sources().clock}
    if (!globalThis.__pwClock) globalThis.__pwClock = (module.exports.inject())(globalThis, 'webkit');
    globalThis.__pwClock.controller.install(${Date.now()});
  })();`;
}
