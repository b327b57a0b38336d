// Imported anew for every time a picture is made: each import is a load of the file.
export {};
