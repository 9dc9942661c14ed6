// Desktop chrome: the title bar of a frameless application window.
//
// The host injects this text at document start into the top frame of every
// page, followed by a boot call with the product name. It must therefore stand
// alone (no imports, no framework), act only in the top-level document of the
// application origin, and leave nothing behind in the page but the two entry
// points. All styling lives in titlebar.css, which the host adds as a user
// style sheet: the page's policy forbids <style> elements, so none are made.
(function () {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const UNAVAILABLE = 'Window control unavailable. Use the desktop window menu.';
  const STATE_DEBOUNCE_MS = 80;
  const EDGES = ['north', 'south', 'east', 'west', 'north-east', 'north-west', 'south-east', 'south-west'];
  // Presses on these keep their own meaning instead of moving the window.
  const NOT_DRAGGABLE = 'button,a,input,[role=tablist]';
  const ICONS = {
    back: 'M14 6l-6 6 6 6M8 12h12',
    forward: 'M10 6l6 6-6 6M4 12h12',
    minimize: 'M5 12h14',
    maximize: 'M6 6h12v12H6z',
    restore: 'M8 8h10v10H8zM6 15H4V4h11v2',
    close: 'M6 6l12 12M18 6L6 18',
  };
  const noop = () => {};

  // Must agree with the host's own origin test: its custom scheme on
  // "localhost", or the HTTP form on its reserved host name, and nothing else
  // (no port, no user, no other host spelling).
  function isApplicationOrigin(href) {
    let url;
    try {
      url = new URL(href);
    } catch {
      return false;
    }
    if (url.username !== '' || url.password !== '' || url.port !== '') return false;
    if (url.protocol === 'kavra:') return url.host === 'localhost';
    if (url.protocol === 'http:' || url.protocol === 'https:') return url.host === 'kavra.localhost';
    return false;
  }

  function isTopLevel() {
    try {
      return window.top === window.self;
    } catch {
      return false;
    }
  }

  function pressedOn(event, selector) {
    const target = event.target;
    const element = target instanceof Element ? target : target && target.parentElement;
    return Boolean(element && element.closest(selector));
  }

  function icon(pathData) {
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('width', '24');
    svg.setAttribute('height', '24');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', '1.75');
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('stroke-linejoin', 'round');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', pathData);
    svg.append(path);
    return svg;
  }

  function button(label, pathData, onClick) {
    const element = document.createElement('button');
    element.type = 'button';
    element.className = 'kavra-window-button';
    element.setAttribute('aria-label', label);
    element.title = label;
    element.append(icon(pathData));
    element.addEventListener('click', onClick);
    return element;
  }

  function mountKavraTitlebar(options) {
    if (!isTopLevel() || !isApplicationOrigin(window.location.href)) return undefined;
    if (document.querySelector('[data-kavra-titlebar]')) return window.__KAVRA_TITLEBAR__;
    if (!document.body) return undefined;

    const appName = String(options.appName);
    const invoke = options.invoke;
    const root = document.documentElement;
    let maximized = false;
    let back = noop;
    let forward = noop;
    let stateTimer = 0;
    let disposed = false;

    const header = document.createElement('header');
    header.className = 'kavra-titlebar';
    header.setAttribute('data-kavra-titlebar', '');
    header.setAttribute('aria-label', appName + ' window');

    const status = document.createElement('span');
    status.className = 'kavra-window-status';
    status.setAttribute('role', 'status');

    function reflect(result) {
      if (
        disposed ||
        result === null ||
        typeof result !== 'object' ||
        typeof result.maximized !== 'boolean'
      ) {
        return;
      }
      maximized = result.maximized;
      root.setAttribute('data-kavra-maximized', maximized ? 'true' : 'false');
      const label = maximized ? 'Restore window' : 'Maximize window';
      maximizeButton.setAttribute('aria-label', label);
      maximizeButton.title = label;
      maximizePath.setAttribute('d', maximized ? ICONS.restore : ICONS.maximize);
      status.textContent = '';
    }

    // Window actions never throw into the page: a refusal (or a missing host)
    // is announced and the controls stay usable for the next attempt.
    function perform(action) {
      return Promise.resolve()
        .then(() => invoke(action))
        .then(reflect, () => {
          if (!disposed) status.textContent = UNAVAILABLE;
        });
    }

    const navigation = document.createElement('nav');
    navigation.className = 'kavra-titlebar-navigation';
    navigation.setAttribute('aria-label', 'Window navigation');
    const backButton = button('Back', ICONS.back, () => back());
    const forwardButton = button('Forward', ICONS.forward, () => forward());
    backButton.disabled = true;
    forwardButton.disabled = true;
    navigation.append(backButton, forwardButton);

    const dragArea = document.createElement('div');
    dragArea.className = 'kavra-titlebar-drag';
    dragArea.setAttribute('data-kavra-drag', '');
    dragArea.textContent = appName;
    dragArea.addEventListener('mousedown', (event) => {
      if (event.button !== 0 || pressedOn(event, NOT_DRAGGABLE)) return;
      event.preventDefault();
      perform(event.detail === 2 ? 'toggle-maximize' : 'drag');
    });

    const controls = document.createElement('div');
    controls.className = 'kavra-window-controls';
    const minimizeButton = button('Minimize window', ICONS.minimize, () => perform('minimize'));
    const maximizeButton = button('Maximize window', ICONS.maximize, () => perform('toggle-maximize'));
    const maximizePath = maximizeButton.querySelector('path');
    const closeButton = button('Close window', ICONS.close, () => perform('close'));
    closeButton.classList.add('kavra-window-close');
    controls.append(minimizeButton, maximizeButton, closeButton);

    header.append(navigation, dragArea, controls, status);
    for (const edge of EDGES) {
      const handle = document.createElement('div');
      handle.className = 'kavra-window-resize kavra-window-resize-' + edge;
      handle.setAttribute('aria-hidden', 'true');
      handle.addEventListener('mousedown', (event) => {
        // A maximized window has no edges to pull; the handles are hidden
        // then, and a press that still reaches one is ignored.
        if (event.button !== 0 || maximized) return;
        event.preventDefault();
        perform('resize-' + edge);
      });
      header.append(handle);
    }

    // The system can maximize or restore the window on its own (snapping,
    // keyboard, a double click it handles itself); a resize settles the
    // question once the burst of events is over.
    function onResize() {
      clearTimeout(stateTimer);
      stateTimer = setTimeout(() => {
        stateTimer = 0;
        perform('state');
      }, STATE_DEBOUNCE_MS);
    }

    const controller = Object.freeze({
      setNavigation(state) {
        const next = state || {};
        back = typeof next.back === 'function' ? next.back : noop;
        forward = typeof next.forward === 'function' ? next.forward : noop;
        backButton.disabled = !next.canBack;
        forwardButton.disabled = !next.canForward;
      },
      dispose() {
        if (disposed) return;
        disposed = true;
        clearTimeout(stateTimer);
        window.removeEventListener('resize', onResize);
        header.remove();
        root.removeAttribute('data-kavra-desktop');
        if (window.__KAVRA_TITLEBAR__ === controller) delete window.__KAVRA_TITLEBAR__;
      },
    });

    root.setAttribute('data-kavra-desktop', '');
    document.body.prepend(header);
    window.addEventListener('resize', onResize);
    window.__KAVRA_TITLEBAR__ = controller;
    perform('state');
    window.dispatchEvent(new Event('kavra-titlebar-ready'));
    return controller;
  }

  function kavraBootTitlebar(appName) {
    const invoke = (action) => {
      // Closing goes through the interface first, which saves and then asks
      // the host to destroy the window, exactly as for a system close.
      if (action === 'close') return window.dispatchEvent(new Event('kavra-close-request'));
      const host = window.__KAVRA_HOST__;
      if (!host || typeof host.invoke !== 'function') {
        return Promise.reject(new Error('The window host is not available.'));
      }
      return host.invoke('kavra_window', { action });
    };
    const mount = () => mountKavraTitlebar({ appName, invoke });
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', mount, { once: true });
    } else {
      mount();
    }
  }

  window.mountKavraTitlebar = mountKavraTitlebar;
  window.kavraBootTitlebar = kavraBootTitlebar;
})();
