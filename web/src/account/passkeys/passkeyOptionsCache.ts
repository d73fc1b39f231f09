// The sign-in screen fetches passkey options ahead so the press can open the prompt at once: a
// browser opens it only within the press's gesture, which a slow fetch would use up.

export const OPTIONS_REUSE_MS = 150_000;
export const PREFETCH_PAUSE_MS = 30_000;

export interface PasskeyOptions {
  challengeId: string;
  options: unknown;
}

export class PasskeyOptionsCache {
  private cached: { value: PasskeyOptions; fetchedAtMs: number } | null = null;
  private pending: Promise<PasskeyOptions> | null = null;
  private failedAtMs = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly fetchOptions: () => Promise<PasskeyOptions>,
    private readonly now: () => number = Date.now,
  ) {}

  /** Whether options young enough to use are at hand. */
  fresh(): boolean {
    return this.cached !== null && this.now() - this.cached.fetchedAtMs < OPTIONS_REUSE_MS;
  }

  /** Cached options when fresh, else one fetch shared by every caller while it runs. */
  get(): Promise<PasskeyOptions> {
    if (this.cached && this.fresh()) return Promise.resolve(this.cached.value);
    if (!this.pending) {
      this.pending = this.fetchOptions().then(
        (value) => {
          this.pending = null;
          this.cached = { value, fetchedAtMs: this.now() };
          return value;
        },
        (error: unknown) => {
          this.pending = null;
          this.failedAtMs = this.now();
          throw error;
        },
      );
    }
    return this.pending;
  }

  /** A fetch ahead of the press; skipped while the page is hidden or soon after a failed one. */
  prefetch(pageHidden: boolean): void {
    if (pageHidden || this.fresh() || this.pending) return;
    if (this.now() - this.failedAtMs < PREFETCH_PAUSE_MS) return;
    this.get().catch(() => undefined);
  }

  /** Options are single-use: once a prompt answered, the next sign-in needs new ones. */
  drop(): void {
    this.cached = null;
  }
}
