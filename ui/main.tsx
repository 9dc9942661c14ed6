import { render } from 'preact';
import { VaultSession } from './vault/session';
import { vaultApi } from './vault/session-api';
import { connectSession, pageEnvironment } from './vault/session-events';
import { SessionRoot } from './shell/session/session-root';
import { LazyWorkspace } from './shell/session/lazy-workspace';
import './kit/tokens.css';
import './shell/session/session.css';

const mount = document.getElementById('app');
if (mount) {
  const env = pageEnvironment(window);
  const session = new VaultSession(vaultApi(), env);
  const disconnect = connectSession(session, env);
  render(<SessionRoot session={session} workspace={(props) => <LazyWorkspace {...props} />} />, mount);
  void session.start();
  // The root lives as long as the page; a reload (the lock) tears it down.
  window.addEventListener('pagehide', (event) => {
    if (!event.persisted) disconnect();
  });
}
