// The model-download status, always mounted: it also starts the page-lifetime listeners
// of transcription runs and downloads.
import { registerMount } from '../core';
import { ModelDownloadStatus } from './ModelDownloadStatus';

registerMount('model-download-status', ModelDownloadStatus);
