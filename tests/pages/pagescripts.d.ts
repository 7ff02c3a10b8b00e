// What local.js shares with the online homepage's script as window.HP. Only
// its page API call is typed: that is what the check is for.

interface PageHelpers {
    call: HomepageApiCall;
    [helper: string]: any;
}

interface Window {
    HP?: PageHelpers;
}
