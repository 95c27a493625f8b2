// What the service hands this start of the page: a bearer token, and the user's sharing
// choice as the service recorded it. Both the session and the usage events use it.
export interface ServiceCredential {
  readonly token: string;
  readonly analyticsConsent: boolean;
}
