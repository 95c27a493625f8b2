// The help dialog's eleven topics, in order. A paragraph is a run of pieces joined with
// nothing between them; a bold piece is set in a `b` element. Texts that name macOS-only
// things say the Linux equivalent ("on your computer").
export type Piece = string | { bold: string };
export type Paragraph = Piece[];

export interface PathStep {
  name: string;
  line: string;
}

export interface HelpTopic {
  title: string;
  description: string;
  /** The paragraphs of the body; the first topic shows `path` instead. */
  body: Paragraph[];
  path?: PathStep[];
}

const b = (text: string): Piece => ({ bold: text });

export const HELP_TOPICS: readonly HelpTopic[] = [
  {
    title: 'The simple path',
    description: 'From an interview recording to an editable story.',
    body: [],
    path: [
      { name: 'Create an interview', line: 'Add a recording or transcript and let Orvane prepare it.' },
      { name: 'Describe the story', line: 'Write a Director’s Vision so the editor understands what matters.' },
      { name: 'Review the passages', line: 'Reorder, trim and refine the story until it feels right.' },
      { name: 'Take it to your editor', line: 'Send a rough cut to Premiere, drag it to Final Cut, or export a file.' },
    ],
  },
  {
    title: 'Create an interview',
    description: 'Start with a recording or an existing transcript.',
    body: [
      [
        'Add a recording to make a new interview. Orvane creates the transcript on your computer, so you can start describing the story while it is working. If you already have captions, you can start from an SRT transcript instead.',
      ],
      [
        'Choose the spoken language when you know it, or leave it on automatic. If a recording has more than one audio track, choose the track with the interview voice. “More precise cuts” checks the edges of each spoken phrase; it can take a little longer.',
      ],
      ['Your original recording is never edited, moved or shortened.'],
    ],
  },
  {
    title: 'Write a Director’s Vision',
    description: 'Tell the editor what you want the story to say.',
    body: [
      [
        'Describe the audience, the main idea, the feeling you want, and any moments that must be included or avoided. A useful vision also says how the story should begin and end.',
      ],
      [
        'Target length is a guide, not a hard limit. When you choose ',
        b('Get to work'),
        ', Orvane uses the transcript and your direction to create the first version of the story.',
      ],
    ],
  },
  {
    title: 'Review versions and passages',
    description: 'Shape the story without changing your source recording.',
    body: [
      [
        'Each version is an alternative edit. Open a version to read the story and see its passages. Use the drag handle beside a passage to put passages in the order you want.',
      ],
      [
        'Open any passage to listen to it, remove it, or add another passage from the transcript. Write feedback beneath a version and choose ',
        b('Make new version'),
        ' when you want the app to try a different edit.',
      ],
      ['Your earlier versions stay available, so you can compare ideas without losing work.'],
    ],
  },
  {
    title: 'Adjust timing',
    description: 'Fine-tune where each selected phrase starts and ends.',
    body: [
      [
        'Every passage has an ',
        b('Adjust timing'),
        ' section. Open it whenever you want to hear the start, the end, or the whole selection before changing it.',
      ],
      [
        'Move the start or end time to include a little more context or remove a pause. Your changes save automatically. Create a refined version when you want to preserve this timing as its own version.',
      ],
      ['After you change timing in a story already sent to an editing app, send the updated version again.'],
    ],
  },
  {
    title: 'Use with Premiere Pro',
    description: 'Create a separate, editable rough-cut sequence in Premiere.',
    body: [
      [
        'Open the Premiere panel and select one original media clip in Premiere’s Project panel. Choose ',
        b('Use selected clip'),
        ', then return here to create and review the interview.',
      ],
      [
        'When a version is ready, choose ',
        b('Send to Premiere'),
        '. Back in the panel, choose ',
        b('Create rough-cut sequence'),
        '. Premiere creates a new sequence from the selected sections; it does not change your original clip.',
      ],
      [
        'Connect the panel from ',
        b('Menu → Editing platform & connections'),
        '. If you cannot connect, reopen that setup and follow the next instruction shown there. Sequences and multicam clips are not yet part of the everyday connected workflow.',
      ],
    ],
  },
  {
    title: 'Use with Final Cut Pro',
    description: 'Drag an interview in, then drag the finished story back.',
    body: [
      [
        'No Final Cut plugin is needed. In Final Cut’s browser, drag one ordinary interview clip into Orvane. Create and review the story, then drag ',
        b('Drag story to Final Cut Pro'),
        ' onto an open timeline.',
      ],
      [
        'The returned story is made of separate, editable selections linked to your original media. Keep the original recording available. If it has moved, use ',
        b('Locate recording'),
        ' to show Orvane where it is now.',
      ],
      ['For unusual clip types, or if drag and drop is not available, use ', b('Export…'), ' to make a Final Cut XML file instead.'],
    ],
  },
  {
    title: 'Use with DaVinci Resolve',
    description: 'Send one original clip to Orvane, then return the finished story as a new timeline.',
    body: [
      [
        'Connect Resolve from ',
        b('Menu → Editing platforms & connections'),
        '. Choose ',
        b('Set up Resolve'),
        ', restart Resolve, then run ',
        b('Workspace → Scripts → Orvane → 03 Check connection'),
        '.',
      ],
      [
        'In Resolve’s Media Pool, select one ordinary online interview clip and run ',
        b('01 Send clip to Orvane'),
        '. Create and review the story here, then choose ',
        b('Send to Resolve'),
        '.',
      ],
      [
        'Back in the same Resolve project, run ',
        b('02 Create Orvane timeline'),
        '. Resolve creates and saves a separate timeline; it does not alter your source clip or current timeline.',
      ],
    ],
  },
  {
    title: 'Export or share',
    description: 'Choose the format that fits the next step in your work.',
    body: [
      [
        'Choose ',
        b('Export…'),
        ' beside a version to make a video, Premiere XML, Final Cut XML, captions, or a marker list. Select the version you want and a folder for the finished file.',
      ],
      [
        'Video export creates an H.264 MP4 at the source recording’s resolution. XML keeps the edit connected to the original media so you can keep refining it in an editing app.',
      ],
    ],
  },
  {
    title: 'Your privacy and project files',
    description: 'Your recording stays on your computer.',
    body: [['Your recording, transcript files and project folder stay on your computer. Transcription is prepared locally.']],
  },
  {
    title: 'When something needs attention',
    description: 'Simple ways to get unstuck.',
    body: [
      [
        'If transcription is still running, wait for it to finish before asking for a story. If a recording is missing, use ',
        b('Locate recording'),
        ' when that option appears.',
      ],
      [
        'For Premiere or Final Cut setup, open ',
        b('Menu → Editing platform & connections'),
        '. Connection and import messages always explain the next useful step. You can still use ',
        b('Export…'),
        ' whenever a connected workflow is unavailable.',
      ],
    ],
  },
];
