// The frame's own parts of the page: the header with its toast, the menu drawer, the two
// privacy dialogs of the hosted service and App settings.
import { registerMount } from '../core';
import { AppSettings } from './AppSettings';
import { Drawer } from './Drawer';
import { Header } from './Header';
import { PrivacyMounts } from './PrivacyMounts';
import { Toast } from './Toast';

registerMount('header', Header);
registerMount('header', Toast);
registerMount('drawer', Drawer, (state) => state.drawerOpen);
registerMount('privacy', PrivacyMounts);
registerMount('app-settings', AppSettings, (state) => state.appSettingsOpen);
