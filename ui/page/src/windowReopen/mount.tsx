// The window's view, followed for the page's lifetime.
import { registerMount } from '../core';
import { WindowReopen } from './WindowReopen';

registerMount('header', WindowReopen);
