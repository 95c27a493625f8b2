// The frame's own parts of the page: the header with its toast, the menu drawer, the two
// privacy dialogs of the hosted service and App settings.
import { onDemand, registerMount } from '../core';
import { Header } from './Header';
import { PrivacyMounts } from './PrivacyMounts';
import { Toast } from './Toast';

registerMount('header', Header);
registerMount('header', Toast);
registerMount('drawer', onDemand(() => import('./Drawer').then((module) => module.Drawer)), (state) => state.drawerOpen);
registerMount('privacy', PrivacyMounts);
registerMount('app-settings', onDemand(() => import('./AppSettings').then((module) => module.AppSettings)), (state) => state.appSettingsOpen);
