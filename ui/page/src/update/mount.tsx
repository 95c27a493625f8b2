// The update banner, mounted once for the page's lifetime.
import { registerMount } from '../core';
import { UpdateBanner } from './UpdateBanner';
import './update.css';

registerMount('update-banner', UpdateBanner);
