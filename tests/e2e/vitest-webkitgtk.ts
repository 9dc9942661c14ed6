// Vitest's WebDriver provider pointed at WebKitGTK: the provider opens its
// session on a WebKitWebDriver this module starts on a private display, and
// ends both when Vitest closes the provider.
import { WebdriverBrowserProvider, webdriverio } from '@vitest/browser-webdriverio';
import type { BrowserProvider, BrowserProviderOption, TestProject } from 'vitest/node';
import { startWebKitDriver, webkitCapabilities, type WebKitDriver } from './webkitgtk.js';

declare module 'vitest/node' {
  interface _BrowserNames {
    webkitgtk: 'webkitgtk';
  }
}

type ProviderOptions = NonNullable<Parameters<typeof webdriverio>[0]>;

class WebKitGtkProvider extends WebdriverBrowserProvider {
  private driver: WebKitDriver | null = null;
  private readonly settings: ProviderOptions;

  constructor(project: TestProject, options: ProviderOptions) {
    super(project, options);
    this.settings = options;
  }

  override async openBrowser(): Promise<WebdriverIO.Browser> {
    if (!this.driver && !this.browser) {
      this.driver = await startWebKitDriver();
      Object.assign(this.settings, { hostname: '127.0.0.1', port: this.driver.port, path: '/' });
    }
    return super.openBrowser();
  }

  override async close(): Promise<void> {
    try {
      await super.close();
    } finally {
      await this.driver?.stop();
      this.driver = null;
    }
  }
}

// The base class adds `browserName` (one of the browsers it knows) to the
// capabilities; WebKitWebDriver names its browser itself, so it is left out.
Object.defineProperty(WebKitGtkProvider.prototype, 'buildCapabilities', {
  value(this: { settings: ProviderOptions }) {
    return { ...this.settings.capabilities };
  },
});

/** The browser provider for an instance named `webkitgtk`. */
export function webkitgtk(): BrowserProviderOption<ProviderOptions> {
  const options: ProviderOptions = { logLevel: 'warn', capabilities: webkitCapabilities() };
  const base = webdriverio(options);
  return {
    ...base,
    supportedBrowser: ['webkitgtk'],
    // The Playwright and WebDriver providers both widen Vitest's CDP session
    // type, and disagree; this provider offers none.
    providerFactory: (project: TestProject) =>
      new WebKitGtkProvider(project, options) as unknown as BrowserProvider,
  };
}
