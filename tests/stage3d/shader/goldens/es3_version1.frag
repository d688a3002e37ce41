uniform highp vec4 fc0;
mediump vec4 t0 = vec4(0.0);
varying highp vec4 v0;
uniform sampler2D s0;
void main() {
t0=vec4(texture2D(s0,vec2(v0)));
gl_FragColor=vec4(t0 * fc0);
}