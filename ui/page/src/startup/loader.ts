// The loader: preloads the page's script and stylesheet, then runs the page. A page that
// cannot load shows the start-up failure page instead of a blank window.
import { showStartupFailure } from './failurePage';

import('../main').catch((error: unknown) => showStartupFailure(error));
