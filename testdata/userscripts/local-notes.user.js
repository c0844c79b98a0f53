// ==UserScript==
// @name     Local notes reader
// @match    file:///*
// @grant    none
// ==/UserScript==

document.body.style.fontFamily = 'serif';
