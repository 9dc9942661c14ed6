// Playwright's `expect` for WebKitGTK pages and locators: the same checks,
// worked out by the same in-page code as Playwright's (InjectedScript.expect),
// polled until they hold or the time is up. Anything else (values, polls) goes
// to Playwright's own expect.
import { expect as baseExpect } from '@playwright/test';
import { DEFAULT_TIMEOUT, WebKitLocator, WebKitPage } from './page';

interface ExpectedText {
  string?: string;
  regexSource?: string;
  regexFlags?: string;
  matchSubstring?: boolean;
  ignoreCase?: boolean;
  normalizeWhiteSpace?: boolean;
}

function expectedText(
  value: string | RegExp,
  options: { matchSubstring?: boolean; normalizeWhiteSpace?: boolean; ignoreCase?: boolean } = {},
): ExpectedText {
  const base = {
    matchSubstring: options.matchSubstring,
    normalizeWhiteSpace: options.normalizeWhiteSpace,
    ignoreCase: options.ignoreCase,
  };
  return typeof value === 'string'
    ? { ...base, string: value }
    : { ...base, regexSource: value.source, regexFlags: value.flags };
}

interface Check {
  expression: string;
  expressionArg?: string;
  expectedText?: ExpectedText[];
  expectedNumber?: number;
  describe: string;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function poll(locator: WebKitLocator, check: Check, isNot: boolean, timeout = DEFAULT_TIMEOUT) {
  const deadline = Date.now() + timeout;
  let last: unknown = undefined;
  for (;;) {
    type Outcome = { matches: boolean; received?: unknown; strict?: string };
    const outcome: Outcome = await locator
      .query<Outcome>(
        `const options = { ...args[0], isNot: args[1] };
         const isArray = options.expression === 'to.have.count' || options.expression.endsWith('.array');
         if (!isArray && els.length > 1)
           return { matches: false, strict: els.length + ' elements' };
         if (!isArray && els.length === 0) {
           const absent = { 'to.be.hidden': true, 'to.be.detached': true };
           return { matches: !!absent[options.expression], received: '<element(s) not found>' };
         }
         const r = await inj.expect(els[0], options, els, true);
         return { matches: r.matches, received: r.received?.value };`,
        check,
        isNot,
      )
      .catch((error: unknown) => ({ matches: false, received: `error: ${(error as Error).message}` }));
    if (outcome.strict)
      throw new Error(`strict mode violation: ${locator.selector} resolved to ${outcome.strict}`);
    if (outcome.matches !== isNot) return;
    last = outcome.received;
    if (Date.now() > deadline) {
      throw new Error(
        `expect(${locator.selector})${isNot ? '.not' : ''}.${check.describe} failed after ${timeout} ms\n` +
          `Received: ${JSON.stringify(last)}`,
      );
    }
    await sleep(100);
  }
}

type Options = { timeout?: number };

function locatorMatchers(locator: WebKitLocator, isNot: boolean) {
  const run = (check: Check, options?: Options) => poll(locator, check, isNot, options?.timeout);
  return {
    toBeVisible: (o?: Options) => run({ expression: 'to.be.visible', describe: 'toBeVisible()' }, o),
    toBeHidden: (o?: Options) => run({ expression: 'to.be.hidden', describe: 'toBeHidden()' }, o),
    toBeAttached: (o?: Options) => run({ expression: 'to.be.attached', describe: 'toBeAttached()' }, o),
    toBeFocused: (o?: Options) => run({ expression: 'to.be.focused', describe: 'toBeFocused()' }, o),
    toBeDisabled: (o?: Options) => run({ expression: 'to.be.disabled', describe: 'toBeDisabled()' }, o),
    toBeEnabled: (o?: Options) => run({ expression: 'to.be.enabled', describe: 'toBeEnabled()' }, o),
    toHaveCount: (n: number, o?: Options) =>
      run({ expression: 'to.have.count', expectedNumber: n, describe: `toHaveCount(${n})` }, o),
    toHaveText: (text: string | RegExp, o?: Options & { ignoreCase?: boolean }) =>
      run(
        {
          expression: 'to.have.text',
          expectedText: [expectedText(text, { normalizeWhiteSpace: true, ignoreCase: o?.ignoreCase })],
          describe: `toHaveText(${String(text)})`,
        },
        o,
      ),
    toContainText: (text: string | RegExp, o?: Options & { ignoreCase?: boolean }) =>
      run(
        {
          expression: 'to.have.text',
          expectedText: [
            expectedText(text, {
              matchSubstring: true,
              normalizeWhiteSpace: true,
              ignoreCase: o?.ignoreCase,
            }),
          ],
          describe: `toContainText(${String(text)})`,
        },
        o,
      ),
    toHaveAttribute: (name: string, value?: string | RegExp | Options, o?: Options) =>
      value === undefined || (typeof value === 'object' && !(value instanceof RegExp))
        ? run(
            { expression: 'to.have.attribute', expressionArg: name, describe: `toHaveAttribute(${name})` },
            value as Options | undefined,
          )
        : run(
            {
              expression: 'to.have.attribute.value',
              expressionArg: name,
              expectedText: [expectedText(value)],
              describe: `toHaveAttribute(${name}, ${String(value)})`,
            },
            o,
          ),
    toHaveValue: (value: string | RegExp, o?: Options) =>
      run(
        {
          expression: 'to.have.value',
          expectedText: [expectedText(value)],
          describe: `toHaveValue(${String(value)})`,
        },
        o,
      ),
  };
}

function pageMatchers(page: WebKitPage, isNot: boolean) {
  return {
    toHaveTitle: async (title: string | RegExp, o?: Options) => {
      const deadline = Date.now() + (o?.timeout ?? DEFAULT_TIMEOUT);
      for (;;) {
        const now = await page.title();
        const matches = typeof title === 'string' ? now === title : title.test(now);
        if (matches !== isNot) return;
        if (Date.now() > deadline)
          throw new Error(
            `expect(page)${isNot ? '.not' : ''}.toHaveTitle(${String(title)}) failed: "${now}"`,
          );
        await sleep(100);
      }
    },
  };
}

function webkitExpect(actual: unknown, message?: string) {
  if (actual instanceof WebKitLocator) {
    return { ...locatorMatchers(actual, false), not: locatorMatchers(actual, true) };
  }
  if (actual instanceof WebKitPage) {
    return { ...pageMatchers(actual, false), not: pageMatchers(actual, true) };
  }
  return baseExpect(actual, message);
}

/** `expect` with Playwright's shape (poll, soft, asymmetric matchers), for WebKitGTK pages. */
export const expect = new Proxy(baseExpect, {
  apply: (_target, _this, args: [unknown, string?]) => webkitExpect(...args),
}) as typeof baseExpect;
