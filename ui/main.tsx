import { render } from 'preact';
import { App } from './shell/App';
import './shell/tokens.css';

const mount = document.getElementById('app');
if (mount) render(<App />, mount);
