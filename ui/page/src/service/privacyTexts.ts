// Who to write to about the service's data; shown in both privacy dialogs.
export const PRIVACY_CONTACT = 'privacy@velquist.example';
export const PRIVACY_DOCUMENTS_VERSION = 'demo-2026-09-20';
