// The Premiere card in the body of an expanded version of a project that came from
// Premiere: what the review screen hands the slot, with the frame's Premiere status.
import type { PremiereHandOffProps } from '../review';
import { PremiereSendCard } from './PremiereSendCard';
import { usePremiereStatusSource } from './status';

export function PremiereVersionHandOff({ premiereSource, versionId, title, ranges, audioStream, blocked }: PremiereHandOffProps) {
  const { status } = usePremiereStatusSource();
  return (
    <PremiereSendCard
      source={premiereSource}
      versionId={versionId}
      title={title}
      ranges={ranges}
      audioStream={audioStream}
      blocked={blocked}
      status={status}
    />
  );
}
