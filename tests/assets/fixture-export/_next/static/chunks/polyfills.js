// Stands in for the export's polyfill chunk.
self.__polyfilled = true;
