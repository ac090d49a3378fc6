// What the cut finder read of each sheet of one file, kept as the answers
// are told, so that a sheet without a clear answer of its own can take the
// cut its neighbours read so far agree on (imaging/gap-consensus.ts). The
// finder asks about the sheets mostly in order, so a sheet's neighbours
// before it are usually known when it is read.
import { cutWithNeighbours, NEIGHBOURS } from "../imaging/gap-consensus";
import type { GapReading } from "../imaging/gap-finder";

export class SheetGapReadings {
  private readonly readings = new Map<number, GapReading>();

  /** Sheet `sheet` reads as `reading`: its cut, with its neighbours'. */
  told(sheet: number, reading: GapReading): number | null {
    this.readings.set(sheet, reading);
    const neighbours: GapReading[] = [];
    for (let other = sheet - NEIGHBOURS; other <= sheet + NEIGHBOURS; other++) {
      const known = other === sheet ? undefined : this.readings.get(other);
      if (known) neighbours.push(known);
    }
    return cutWithNeighbours(reading, neighbours);
  }
}
