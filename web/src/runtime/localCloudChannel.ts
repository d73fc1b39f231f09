// How the document store's SDK reaches the local cloud: by long polling, which the local cloud
// answers, and over XHR rather than fetch streams. The SDK's fetch-based channel throws inside its
// own response handler when a back-channel request fails before any answer (as it does while the
// local cloud restarts and refuses connections) and then never retries, so listeners stay silent
// until the page happens to send something; its XHR channel retries, meets "Unknown SID" from the
// restarted cloud and starts a new session.
export const LOCAL_CLOUD_FIRESTORE_SETTINGS = {
  experimentalForceLongPolling: true,
  useFetchStreams: false,
};
