// The engine's waiting line: lowest priority number first, and among equals
// the one that came first. Small enough that a sorted insert is the simplest
// thing that works; a long scan queues a few dozen previews at most.
export interface Job {
  id: number;
  priority: number;
}

export class JobQueue<J extends Job> {
  private readonly jobs: J[] = [];

  push(job: J): void {
    let at = this.jobs.length;
    while (at > 0 && this.jobs[at - 1]!.priority > job.priority) at--;
    this.jobs.splice(at, 0, job);
  }

  /** Takes the job to run next. */
  take(): J | undefined {
    return this.jobs.shift();
  }

  /** Drops a waiting job; false when it is not waiting (done, running or unknown). */
  cancel(id: number): boolean {
    const at = this.jobs.findIndex((job) => job.id === id);
    if (at < 0) return false;
    this.jobs.splice(at, 1);
    return true;
  }

  get size(): number {
    return this.jobs.length;
  }
}
