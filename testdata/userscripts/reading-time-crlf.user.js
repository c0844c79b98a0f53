// ==UserScript==
// @name Reading time
// @match https://*.example.com/articles/*
// @match http://*.example.com/articles/*
//
// @run-at document-end
// ==/UserScript==
console.log("reading time");
