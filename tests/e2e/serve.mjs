// Serves the built interface (dist/) on loopback the way the host serves its
// embedded assets (see app-server.mjs).
//
//   node tests/e2e/serve.mjs --port 4300 [--root dist]
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';
import { appRequestHandler } from './app-server.mjs';

const { values } = parseArgs({
  options: { port: { type: 'string', default: '4300' }, root: { type: 'string', default: 'dist' } },
});
const port = Number(values.port);
const server = createServer(appRequestHandler({ root: values.root }));

server.listen(port, '127.0.0.1', () => {
  console.log(`Serving ${values.root} on http://127.0.0.1:${port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
