// The page's file-request and precache texts, as the template hands them to the page, for tests.
export { FILE_REQUEST_LABELS as FILE_REQUEST_LABELS_FIXTURE, PRECACHE_LABELS as PRECACHE_LABELS_FIXTURE } from '../../pageLabels';
