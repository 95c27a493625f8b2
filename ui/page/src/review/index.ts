// The Director's Vision and review screens of the open project.
export { VisionScreen, ReviewScreen } from './screens';
