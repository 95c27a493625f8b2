// The page's unit tests load every screen and dialog that the page loads on demand before
// each test, so a test sees a screen in the same render that opens it. Loading on demand
// itself is tested in core/onDemand.test.tsx and, with the built page, by the real window.
import { beforeEach } from 'vitest';
import { loadEveryOnDemand } from './core';

beforeEach(() => loadEveryOnDemand());
