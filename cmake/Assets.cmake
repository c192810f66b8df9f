# Screen images: generated from assets/screens/*.bin (owned by the presentation work).
