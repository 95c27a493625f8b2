// The usage events of transcription runs and new interviews, recorded with the held
// service credential (nothing is recorded while none is held or sharing is off).
import { heldServiceCredential, recordUsageEvent, type UsageEventData, type UsageEventName } from '../service';

export function recordEvent<Name extends UsageEventName>(name: Name, data: UsageEventData[Name]): void {
  recordUsageEvent(heldServiceCredential(), name, data);
}
